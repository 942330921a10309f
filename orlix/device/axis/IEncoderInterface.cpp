/*
 * Manages the lifetime of an encoder's private part and loads the position offset from
 * configuration. The constructor registers first and checks the private part afterwards; the
 * destructor deletes that part, or the constructor's handler does when construction fails.
 */
#include "orlix/device/axis/IEncoderInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/IEncoderInterface_p.h"

#include <iostream>

namespace Orx {

CNameServer<IEncoderInterface*> IEncoderInterface::NameServer;

IEncoderInterfacePrivate::~IEncoderInterfacePrivate() = default;

// When registration fails the private part handed over is still ours.
IEncoderInterface::IEncoderInterface(const std::string& name, IEncoderInterfacePrivate* d) try
    : CNameServerRegistrator<IEncoderInterface*, CNameServer<IEncoderInterface*>>(NameServer,
                                                                                   name, this),
      d_ptr(d)
{
    CNullPointerException::throwIfNull(d, "Encoder " + name + " built without a private part");
} catch (...) {
    // The handler of a constructor's function try block rethrows by itself, so the caller still
    // sees the error.
    delete d;
}

IEncoderInterface::~IEncoderInterface()
{
    delete d_ptr;
}

void IEncoderInterface::setProperties(const boost::property_tree::ptree& properties)
{
    std::cout << "CEncoderCANopenDS406::setProperties" << std::endl;
    // A missing entry, or one that does not convert to a 32-bit integer, gives 0 and replaces any
    // earlier offset.
    d_ptr->positionOffset = properties.get<std::int32_t>("PositionOffset", 0);
    std::cout << "d->PositionOffset " << d_ptr->positionOffset << std::endl;
}

} // namespace Orx
