// How loop inputs and outputs built from a configuration find the
// device-layer objects they drive: by the name that a key of their element
// holds, in the name server of the kind of object they drive. A name that
// server does not hold fails with a CLoopObjectLookupException that says
// which key named what, and whether no object of that name exists or one of
// another kind does. The channel factory, which builds the elements, adds
// the key's path within the channel entry and the entry's name as the
// exception passes, so that the text leads to the line of the configuration.
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/common/NameServer.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/orlix_local_export.h"

#include <string>

namespace Orx {

class ORLIX_LOCAL_EXPORT CLoopObjectLookupException : public CConfigurationException
{
public:
    // kind: what the key has to name ("an analog input channel"); foundKind:
    // what the name names instead, "" when no object bears it. The text is
    // "Key <key> names <name>, " followed by "but no object of that name
    // exists" or "which is <foundKind>, not <kind>".
    CLoopObjectLookupException(const std::string& key, const std::string& objectName,
                               const std::string& kind, const std::string& foundKind);
    CLoopObjectLookupException(const CLoopObjectLookupException& other) = default;
    CLoopObjectLookupException& operator=(const CLoopObjectLookupException& other) = default;
    ~CLoopObjectLookupException() override;

    // The key lies in element: it becomes "<element>.<key>".
    void addParentElement(const std::string& element);
    // The key lies in the channel entry of that name: the text then reads
    // "Channel <entry>: key <key> names ...".
    void setEntryName(const std::string& entryName);

private:
    std::string composeText() const;

    std::string m_key;
    std::string m_objectName;
    std::string m_kind;
    std::string m_foundKind;
    std::string m_entryName;
};

// What name names among the named objects of the device layer, such as "an
// analog output channel" or "a pump"; "" when none bears it.
std::string kindOfNamedObject(const std::string& name);

// The object that key of element names, from server; kind says what server
// holds. A missing key raises the property tree's path error.
template <class T>
T* lookupLoopObject(const CNameServer<T*>& server, const boost::property_tree::ptree& element,
                    const std::string& key, const std::string& kind)
{
    const std::string name = element.get<std::string>(key);
    if (!server.isRegistered(name))
        throw CLoopObjectLookupException(key, name, kind, kindOfNamedObject(name));
    return server.lookup(name);
}

} // namespace Orx
