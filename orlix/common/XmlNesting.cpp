#include "orlix/common/XmlNesting.h"

#include <algorithm>
#include <cstring>

namespace Orx {

namespace {

// The reader's character classes.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Element names, in closing tags as well: anything but blanks, '/', '>', '?'
// and the end. '<', '=' and quotes belong to the name.
bool isNameCharacter(char c)
{
    return c != '\0' && !isBlank(c) && c != '/' && c != '>' && c != '?';
}

// Attribute names: neither '!', '<' nor '=' either.
bool isAttributeNameCharacter(char c)
{
    return isNameCharacter(c) && c != '!' && c != '<' && c != '=';
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Follows the reader through the document without building anything. Every
// step mirrors one of the reader's: where the reader throws, the walk ends
// with what it counted so far, since the reader recursed no deeper. Character
// references are not checked: the reader may fail on one where the walk goes
// on, which can only count more than the reader reached.
class CNestingWalk
{
public:
    CNestingWalk(const char* text, int limit) : m_text(text), m_limit(limit) {}

    int deepest()
    {
        // A UTF-8 byte order mark, at the very start only.
        if (startsWith(m_text, "\xEF\xBB\xBF"))
            m_text += 3;
        while (m_deepest <= m_limit && nextNode()) {
        }
        return m_deepest;
    }

private:
    // One step: past character data to the next '<', then past a closing
    // tag or through the node it starts; false at the end of the document or
    // where the reader fails.
    bool nextNode()
    {
        if (m_depth == 0) {
            // Between top-level nodes only blanks; the first NUL ends the
            // document.
            while (isBlank(*m_text))
                ++m_text;
            if (*m_text != '<')
                return false;
            ++m_text;
            return node();
        }
        // Character data runs to the next '<', blanks or not, whatever the
        // flags for trimming.
        while (*m_text != '<' && *m_text != '\0')
            ++m_text;
        if (*m_text == '\0')
            return false;
        if (m_text[1] == '/') {
            m_text += 2;
            return closingTag();
        }
        ++m_text;
        return node();
    }

    // After "<".
    bool node()
    {
        if (*m_text == '?') {
            // A declaration ("<?xml ") and a processing instruction alike run
            // to the first "?>" after "<?", quotes or not: "<?>" ends nothing.
            ++m_text;
            return skipPast("?>");
        }
        if (*m_text == '!')
            return declaration();
        return element();
    }

    // After "<".
    bool declaration()
    {
        // A comment starts with all of "<!--" and ends at the first "-->"
        // after it: "<!-->" and "<!--->" end nothing.
        if (startsWith(m_text, "!--")) {
            m_text += 3;
            return skipPast("-->");
        }
        // Only "<![CDATA[" runs to "]]>".
        if (startsWith(m_text, "![CDATA[")) {
            m_text += 8;
            return skipPast("]]>");
        }
        if (startsWith(m_text, "!DOCTYPE") && isBlank(m_text[8])) {
            m_text += 9;
            return doctype();
        }
        // Any other "<!" (also "<!-x", "<![x", "<!DOCTYPE>") ends at the
        // first '>', quotes or not.
        ++m_text;
        return skipPast(">");
    }

    // To the first '>' outside square brackets, which nest; quotes count for
    // nothing.
    bool doctype()
    {
        while (*m_text != '>') {
            if (*m_text == '\0')
                return false;
            if (*m_text++ != '[')
                continue;
            for (int brackets = 1; brackets > 0; ++m_text) {
                if (*m_text == '\0')
                    return false;
                if (*m_text == '[')
                    ++brackets;
                else if (*m_text == ']')
                    --brackets;
            }
        }
        ++m_text;
        return true;
    }

    // After "<", at the element's name.
    bool element()
    {
        const char* name = m_text;
        while (isNameCharacter(*m_text))
            ++m_text;
        if (m_text == name)
            return false;
        // The element stands one level below its parent, with contents or
        // without.
        m_deepest = std::max(m_deepest, m_depth + 1);
        skipBlanks();
        while (isAttributeNameCharacter(*m_text)) {
            while (isAttributeNameCharacter(*m_text))
                ++m_text;
            skipBlanks();
            if (*m_text != '=')
                return false;
            ++m_text;
            skipBlanks();
            const char quote = *m_text;
            if (quote != '"' && quote != '\'')
                return false;
            ++m_text;
            while (*m_text != quote && *m_text != '\0')
                ++m_text;
            if (*m_text == '\0')
                return false;
            ++m_text;
            skipBlanks();
        }
        if (*m_text == '>') {
            ++m_text;
            ++m_depth;
            return true;
        }
        if (m_text[0] == '/' && m_text[1] == '>') {
            m_text += 2;
            return true;
        }
        return false;
    }

    // After "</": any name or none closes the open element.
    bool closingTag()
    {
        while (isNameCharacter(*m_text))
            ++m_text;
        skipBlanks();
        if (*m_text != '>')
            return false;
        ++m_text;
        --m_depth;
        return true;
    }

    void skipBlanks()
    {
        while (isBlank(*m_text))
            ++m_text;
    }

    // Past the first occurrence of sequence before the end; false without one.
    bool skipPast(const char* sequence)
    {
        const char* found = std::strstr(m_text, sequence);
        if (found == nullptr)
            return false;
        m_text = found + std::strlen(sequence);
        return true;
    }

    const char* m_text;
    const int m_limit;
    int m_depth = 0;
    int m_deepest = 0;
};

} // namespace

int xmlElementNesting(const std::string& document, int limit)
{
    return CNestingWalk(document.c_str(), limit).deepest();
}

} // namespace Orx
