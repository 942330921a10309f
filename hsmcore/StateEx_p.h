// Private part of QtOrlix::CStateEx, extended by the private parts of the
// states derived from it.
#pragma once

#include <shared_mutex>

namespace QtOrlix {

class CStateExPrivate
{
public:
    virtual ~CStateExPrivate() = default;

    // A standard lock rather than Qt's, so thread checkers see it.
    mutable std::shared_mutex activeLock;   // guards active only
    bool active = false;
};

} // namespace QtOrlix
