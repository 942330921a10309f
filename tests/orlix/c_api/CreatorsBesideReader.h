// Two threads that build objects through a C API at once while a third
// counts and looks up objects of that kind, for the creation functions that
// choose a free name themselves.
#pragma once

#include "orlix/c_api/Orlix_C_Types.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {

struct CCreations
{
    std::vector<dev_hdl> handles;     // of the creations that succeeded
    std::vector<std::string> failures; // result and last-error text of the others
    std::vector<std::string> refusedReads;
};

// create(dev_hdl*) builds one object and returns the C API's result; each of
// the two creators calls it perCreator times. read() makes the reader's calls
// and returns "" or what went wrong; it runs until both creators are done,
// and at least once after.
template <class Create, class Read>
CCreations createBesideReader(int perCreator, Create create, Read read)
{
    CCreations result;
    std::atomic<int> creating{2};
    std::vector<dev_hdl> made[2];
    std::vector<std::string> failed[2];
    std::thread reader([&] {
        bool last = false;
        while (!last) {
            last = creating == 0;
            const std::string refused = read();
            if (!refused.empty())
                result.refusedReads.push_back(refused);
        }
    });
    std::vector<std::thread> creators;
    for (int c = 0; c < 2; ++c) {
        creators.emplace_back([&, c] {
            for (int i = 0; i < perCreator; ++i) {
                dev_hdl handle = 0;
                const long code = create(&handle);
                if (code == 0)
                    made[c].push_back(handle);
                else
                    failed[c].push_back(std::to_string(code) + ": " + lastError());
            }
            --creating;
        });
    }
    for (std::thread& creator : creators)
        creator.join();
    reader.join();
    for (int c = 0; c < 2; ++c) {
        result.handles.insert(result.handles.end(), made[c].begin(), made[c].end());
        result.failures.insert(result.failures.end(), failed[c].begin(), failed[c].end());
    }
    return result;
}

// Every creation succeeded, the reader saw nothing wrong, and the objects
// bear names of their own, under which lookup (a name to a handle, 0 for
// none) finds each.
inline void expectObjectsOfTheirOwn(const CCreations& creations, int perCreator,
                                    const std::function<std::string(dev_hdl)>& nameOf,
                                    const std::function<dev_hdl(const std::string&)>& lookup)
{
    EXPECT_TRUE(creations.failures.empty())
        << creations.failures.size() << " failed, first " << creations.failures.front();
    EXPECT_TRUE(creations.refusedReads.empty()) << creations.refusedReads.front();
    ASSERT_EQ(creations.handles.size(), 2u * perCreator);
    std::set<std::string> names;
    for (const dev_hdl handle : creations.handles) {
        const std::string name = nameOf(handle);
        names.insert(name);
        EXPECT_EQ(lookup(name), handle) << name;
    }
    EXPECT_EQ(names.size(), 2u * perCreator);
}

} // namespace OrxTest
