// An RxPDO of a Trinamic TMCM module: transmission type 255, which the
// module keeps as it is, so the configuration never writes it.
#pragma once

#include "parlo/pdo/RemoteRxPDO.h"

namespace Zub {

class PARLO_EXPORT CTmcmRemoteRxPDO : public CRemoteRxPDO
{
public:
    CTmcmRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber);
    ~CTmcmRemoteRxPDO() override;

    // Invalid, mapping disabled, the entries and their count, valid again.
    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;
    // -787, with nothing written.
    int writeTransmissionType(ICfgWriter* writer, bool& changed) override;
};

} // namespace Zub
