// Fuzz target: configuration XML into the nesting check and, where the check
// lets it through, into the property tree's XML reader on a thread with a
// small stack, with the flags of each configuration reader. The reader must
// not overflow that stack, and a document it reads must nest exactly as deep
// as the check counted. A document the check refuses is read on a large
// stack: if the reader takes it, it must nest deeper than the limit.
//
// Input: the document.
#include "fuzz/orlix/FuzzTargets.h"

#include "orlix/common/ConfigurationXml.h"
#include "orlix/common/PropertyTreeXml.h"
#include "orlix/common/XmlNesting.h"
#include "tests/support/ElementLevels.h"
#include "tests/support/SmallStack.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pt = boost::property_tree;

// The flags of the environment's, the plug-in files' and the CANopen slave's
// configuration readers.
constexpr int ReaderFlags[] = {pt::xml_parser::no_comments, pt::xml_parser::trim_whitespace};

// The levels of the tree read with each of the flags above, -1 where the
// reader refused the document; one thread for all, as a thread's start
// costs more than a read.
std::vector<int> readNesting(const std::string& document, std::size_t stackBytes)
{
    std::vector<int> nesting;
    OrxTest::runOnSmallStack(
        [&] {
            for (const int flags : ReaderFlags) {
                std::istringstream stream(document);
                pt::ptree tree;
                try {
                    pt::read_xml(stream, tree, flags);
                } catch (const pt::xml_parser_error&) {
                    nesting.push_back(-1);
                    continue;
                }
                nesting.push_back(OrxTest::elementLevels(tree));
            }
        },
        stackBytes);
    return nesting;
}

// The reader takes some 0.5 KiB of stack per level in a release build and
// some 3 KiB under AddressSanitizer, which this target always has: where a
// client's 256 KiB hold some 470 levels without it, 1 MiB hold some 350 with
// it, and 256 KiB not even the 100 the check lets through.
constexpr std::size_t SmallStackBytes = 1024 * 1024;
// A level takes at least three characters of the document ("<a>"); each
// gets twice the stack of a level here.
std::size_t largeStackBytes(std::size_t documentSize)
{
    return SmallStackBytes + documentSize / 3 * 6 * 1024;
}
constexpr std::size_t LargestDocumentReadDeep = 16 * 1024;

} // namespace

bool OrxFuzz::configurationXml(const std::uint8_t* data, std::size_t size)
{
    const std::string document(reinterpret_cast<const char*>(data), size);
    const int limit = Orx::MaximumConfigurationNesting;
    const int counted = Orx::xmlElementNesting(document, limit);
    if (counted <= limit) {
        for (const int read : readNesting(document, SmallStackBytes)) {
            if (read >= 0 && read != counted)
                return false;
        }
    } else if (size <= LargestDocumentReadDeep) {
        for (const int read : readNesting(document, largeStackBytes(size))) {
            if (read >= 0 && read <= limit)
                return false;
        }
    }
    return true;
}

#ifdef ORLIX_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!OrxFuzz::configurationXml(data, size))
        __builtin_trap();
    return 0;
}
#endif
