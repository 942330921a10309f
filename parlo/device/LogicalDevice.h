// One device-profile instance on a remote node (up to eight per node, each
// with its slice of the profile area and its own PDO objects). Process data
// goes through the node's image and PDOs while the node is operational and by
// SDO otherwise; plain object access is always SDO. Indices of the first
// logical device's profile range move to this device's range on the way.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/pdo/PdoHost.h"
#include "parlo/sdo/SDOClient.h"
#include "zub/Callback.h"
#include "zub/HasFlags.h"
#include "zub/Sigslot.h"

#include <memory>
#include <string>

namespace Zub {

class CCANListener;
class CDeviceTypeObject;
class CEmcyMsg;
class CObjDicIndex;
class CPdoList;
class CProcessDataImage;
class CRemoteDevice;
class CRemoteObjDicEntry;
class CRemoteRxPDO;
class CRemoteTxPDO;
class IEventListener;
class CLogicalDevicePrivate;

// 0: from the image while the node is operational, else SDO; other: SDO.
enum eTransferMode { TRANSFER_MODE_PROCESS_IMAGE = 0, TRANSFER_MODE_SDO = 1 };
// 1: the changed RxPDOs leave right after the write; other: image only.
enum eTimeOfTransmission { TRANSMIT_LATER = 0, TRANSMIT_IMMEDIATELY = 1 };

class PARLO_EXPORT CLogicalDevice : public IPdoHost
{
public:
    enum ePdoType { RX_PDO = 0, TX_PDO = 1 };
    static constexpr unsigned char maxLogicalDeviceIndex = 7;
    // Discovery of a node's PDOs stops here, whatever the node answers.
    static constexpr unsigned char MAX_PDOS_PER_DEVICE = 0x40;
    typedef cb::Callback1<void, const CObjDicIndex&> ProcDataChangeCallback;

    // Registers with the remote device when one is given.
    CLogicalDevice(CRemoteDevice* device, unsigned char index);
    CLogicalDevice(const CLogicalDevice&) = delete;
    CLogicalDevice& operator=(const CLogicalDevice&) = delete;

protected:
    virtual int readRxPdoCommParam(unsigned char pdoNumber);
    virtual int readTxPdoCommParam(unsigned char pdoNumber);
    virtual int initRemoteRxPdoCfgFromDev();
    virtual int initRemoteTxPdoCfgFromDev();
    virtual int writeRemoteRxPDOConfigurations(bool& changed);
    virtual int writeRemoteTxPDOConfigurations(bool& changed);
    virtual int initPDOConfig();
    virtual int setupPDOs();
    virtual int writeCfgToDevice(bool& changed);
    // On "CAN Event", with the mapped (unmoved) index.
    virtual void handleProcDataChange(unsigned short index, unsigned char subIndex);
    virtual void handleEmcy(const CEmcyMsg& msg);

public:
    // Deletes its PDOs; the owner takes them off the bus first.
    virtual ~CLogicalDevice();
    virtual int accessObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                  eEndianHandling endian, eDataAccessType access);
    int readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                        eEndianHandling endian) override;
    int writeObjDicEntry(const void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                         eEndianHandling endian) override;
    virtual int initCommParam();
    virtual const char* getEmcyErrMsg(int code) const;
    virtual std::string getEmcyErrMsgEx(const CEmcyMsg& msg) const;
    virtual int getLastDevError(unsigned short& code);
    virtual CRemoteRxPDO* createRemoteRxPDO(unsigned char pdoNumber);

    CRemoteTxPDO* createRemoteTxPDO(unsigned char pdoNumber);

    // -1 when a remote device is set already, -22 for a null one.
    int setCANopenNode(CRemoteDevice* device);
    CRemoteDevice* CANopenNode() const;
    unsigned char logicalDeviceIndex() const override;
    CProcessDataImage* processDataImage() const;
    const CPdoList* pdoList(ePdoType type) const;

    unsigned short logicalDeviceObjDictIdx(unsigned short index) const;
    unsigned short baseObjdDicIndex(unsigned short index) const;
    // 0-7 in the profile area 6000h-9FFFh, else -22.
    static int logicalDeviceIndexFromObjDicIndex(unsigned short index);

    // Input values (the node's TxPDOs).
    int readProcData(CRemoteObjDicEntry& entry, eEndianHandling endian, eTransferMode mode);
    int readProcData(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                     eEndianHandling endian, eTransferMode mode);
    // Output values (the master's RxPDOs) as the image holds them.
    int readOutputProcData(CRemoteObjDicEntry& entry, eEndianHandling endian, eTransferMode mode);
    int writeProcData(CRemoteObjDicEntry& entry, eTimeOfTransmission time, eEndianHandling endian);
    int writeProcData(const void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                      eTimeOfTransmission time, eEndianHandling endian);
    int readDeviceType(CDeviceTypeObject& deviceType);

    // Sends every RxPDO with a changed value, the most changed first.
    int transmitProcessData();

    void setEventListener(IEventListener* listener);
    void setEventFlags(CHasFlags<unsigned int> flags);
    CHasFlags<unsigned int> eventFlags() const;
    void emitDeviceEvent(int eventId);
    void setProcDataChangeCallback(const ProcDataChangeCallback& callback);

    void lockDeviceAccess() const;
    void unlockDeviceAccess() const;

    sigslot::signal1<const CEmcyMsg&, sigslot::multi_threaded_local> emcyReceived;

protected:
    int transmitPDOs();
    void registerListenersToBus();
    void removeListenersFromBus();
    void registerListenerOnBus(CCANListener* listener);
    int readPdoMappingFromDevice(CPdoList* list);
    int initRemoteRxPdoMappingFromDev();
    int initRemoteTxPdoMappingFromDev();
    // Called by the remote device for changed input values of this device.
    void processDataChanged(unsigned short index, unsigned char subIndex);
    // The list itself, for profiles that build their PDOs.
    CPdoList* ownPdoList(ePdoType type);

    // What the PDOs use of their logical device.
    CRemoteNode* pdoNode() const override;
    IPdoProcessData* pdoProcessData(unsigned char size, unsigned short index, unsigned char subIndex,
                                    bool output) override;
    void beginPdoDataAccess() const override;
    void endPdoDataAccess() const override;
    void pdoDataChanged(unsigned short index, unsigned char subIndex) override;

private:
    friend class CRemoteDevice;
    int readProcessData(CRemoteObjDicEntry& entry, eEndianHandling endian, eTransferMode mode, bool output);
    int writePdoConfigurations(CPdoList* list, bool& changed);

    std::unique_ptr<CLogicalDevicePrivate> d;
};

// Holds the node's device-access lock for a multi-step access.
class PARLO_EXPORT CLogicalDeviceAccessGuard
{
public:
    explicit CLogicalDeviceAccessGuard(CLogicalDevice* device);
    ~CLogicalDeviceAccessGuard();
    CLogicalDeviceAccessGuard(const CLogicalDeviceAccessGuard&) = delete;
    CLogicalDeviceAccessGuard& operator=(const CLogicalDeviceAccessGuard&) = delete;

private:
    CLogicalDevice* m_device;
};

} // namespace Zub
