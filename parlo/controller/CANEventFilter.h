// Software filters for received frames: a chain of filters, and the standard
// one that accepts 11-bit identifiers by a 2048-bit map.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CCANMsg;

class PARLO_EXPORT ICANEventFilter
{
public:
    virtual ~ICANEventFilter();
    // The next filter's verdict, true when there is none.
    virtual bool filterEvent(CCANMsg& msg);
    void setNextFilter(ICANEventFilter& next) { m_next = &next; }

private:
    ICANEventFilter* m_next = nullptr;
};

class PARLO_EXPORT CStdCanIdFilter : public ICANEventFilter
{
public:
    enum eMode { ACCEPT_NONE = 0, ACCEPT_BY_MAP = 1, ACCEPT_ALL = 2 };

    CStdCanIdFilter();
    ~CStdCanIdFilter() override;

    // Mode 2 accepts everything; mode 1 only 11-bit frames whose bit is set;
    // mode 0 nothing. The next filter is not asked.
    bool filterEvent(CCANMsg& msg) override;

    void setAcceptAll();
    void setAcceptNone();
    // Switches to accepting by the map. An identifier above 7FFh has no bit:
    // it is logged and ignored.
    void setMsgAccept(unsigned short canId, bool accept);

private:
    void clearFilterMap();

    unsigned int m_acceptMap[64];
    int m_mode;
};

} // namespace Zub
