#include "orlix/common/ConfigurationXml.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTreeXml.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace Orx {

namespace {

// Walks the markup of a document without building anything: only what can
// hide a '<' or a '>' (comments, CDATA, processing instructions, declarations,
// quoted attribute values) is told apart from element tags.
class CNestingCounter
{
public:
    explicit CNestingCounter(std::istream& stream) : m_next(stream), m_end() {}

    // The deepest nesting of elements, stopping early once past limit.
    int deepestNesting(int limit)
    {
        int depth = 0;
        int deepest = 0;
        while (skipPast('<')) {
            if (atEnd())
                break;
            const char kind = *m_next;
            if (kind == '?') {
                skipPast("?>");
            } else if (kind == '!') {
                take();
                if (!atEnd() && *m_next == '-')
                    skipPast("-->");
                else if (!atEnd() && *m_next == '[')
                    skipPast("]]>");
                else
                    skipDeclaration();
            } else if (kind == '/') {
                skipTag();
                if (depth > 0)
                    --depth;
            } else if (!skipTag()) {
                if (++depth > deepest)
                    deepest = depth;
                if (deepest > limit)
                    break;
            }
        }
        return deepest;
    }

private:
    bool atEnd() const { return m_next == m_end; }

    char take() { return *m_next++; }

    bool skipPast(char wanted)
    {
        while (!atEnd()) {
            if (take() == wanted)
                return true;
        }
        return false;
    }

    // Up to and with the end of the sequence; the last characters read are
    // compared, so "]]]>" ends a section at its "]]>".
    void skipPast(const char* sequence)
    {
        const std::size_t length = std::strlen(sequence);
        std::string last;
        while (!atEnd()) {
            last.push_back(take());
            if (last.size() > length)
                last.erase(0, 1);
            if (last == sequence)
                return;
        }
    }

    // Up to the '>' that ends the tag, quoted values skipped; true for an
    // empty-element tag ("/>").
    bool skipTag()
    {
        char previous = '\0';
        while (!atEnd()) {
            const char c = take();
            if (c == '"' || c == '\'') {
                skipPast(c);
                previous = c;
            } else if (c == '>') {
                return previous == '/';
            } else {
                previous = c;
            }
        }
        return false;
    }

    // "<!DOCTYPE ...>" with an internal subset in brackets, whose
    // declarations hold '>' of their own.
    void skipDeclaration()
    {
        int brackets = 0;
        while (!atEnd()) {
            const char c = take();
            if (c == '"' || c == '\'')
                skipPast(c);
            else if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            else if (c == '>' && brackets == 0)
                return;
        }
    }

    std::istreambuf_iterator<char> m_next;
    std::istreambuf_iterator<char> m_end;
};

} // namespace

void checkConfigurationNesting(const std::string& fileName)
{
    std::ifstream stream(fileName, std::ios::binary);
    if (!stream)
        return;
    if (CNestingCounter(stream).deepestNesting(MaximumConfigurationNesting) > MaximumConfigurationNesting)
        throwLogged<CConfigurationException>("CConfigurationException",
                                             "Configuration file " + fileName + " nests elements deeper than " +
                                                 std::to_string(MaximumConfigurationNesting) + " levels.");
}

void readConfigurationXml(const std::string& fileName, boost::property_tree::ptree& tree, int flags,
                          const std::locale& locale)
{
    checkConfigurationNesting(fileName);
    boost::property_tree::read_xml(fileName, tree, flags, locale);
}

} // namespace Orx
