// The state that drives one syringe pump of a continuous-flow pump through
// its cycle: refill, wait, dispense, refill again. The two pumping states of
// a pump run in parallel and hand the flow over to each other: the
// dispensing one signals the end of its stroke, the waiting partner then
// ramps up while it ramps down. Runs on the control machine's thread; the
// volumes it reports are read by other threads under the machine's
// interlock.
#pragma once

#include "hsmcore/StateEx.h"
#include "orlix/device/orlix_device_export.h"

#include <memory>

namespace Orx {

class ISyringePumpInterface;
class DuofluxPumpingStatePrivate;

// The ramp of a syringe's flow profile: 0 the steepest, 1 the flow change
// rate of the target flow, 2 the same for a deceleration.
enum eFlowRamp
{
    FLOW_RAMP_STEEP = 0,
    FLOW_RAMP_GENTLE = 1,
    FLOW_RAMP_GENTLE_DECELERATION = 2,
};

class ORLIX_DEVICE_EXPORT CDuofluxPumpingState : public QtOrlix::CStateEx
{
    Q_OBJECT
public:
    CDuofluxPumpingState(const QString& name, QState* parent);
    ~CDuofluxPumpingState() override;

    // Written under the machine's interlock.
    void setSyringePump(ISyringePumpInterface* pump);
    ISyringePumpInterface* syringePump() const;
    // Adds the transition Waiting -> Dispensing on other's
    // pumpSwitchingStarts().
    void setPartnerState(QObject* other);
    // The next entry starts in Initial and goes on to Dispensing (true) or
    // Refilling (false).
    void setStartDispensing(bool dispensing);

    // While dispensing, in ml; 0 otherwise. Any thread, under the interlock.
    double dispensedVolume_ml() const;
    double dosedVolume_ml() const;

    // Ends the timers of this state; on its machine's thread. The timer that
    // ends the final stroke of a volume request is the child QTimer named
    // "VolumeTimer".
    void stopTimers();

    int dispenseState() const;

signals:
    void pumpSwitchingStarts();
    void dispensingFinished(double DispensedVolume_ml, double DosedVolume_ml);

public slots:
    void resetHistory();
    void resetDosedVolume();

private slots:
    void onInitialEntered();
    void onRefillingEntered();
    void doRefilling();
    void onDispensingEntered();
    void doDispensing();
    void onWaitingEntered();
    void onPumpSwitchTimeout();
    void onOverlapStartTimeout();
    void onVolumeTimeout();
    void onCrossFlowFinished();
    void onDispensingLeft();

protected:
    void onExit(QEvent* event) override;

private:
    friend class DuofluxPumpingStatePrivate;
    std::unique_ptr<DuofluxPumpingStatePrivate> d;
};

} // namespace Orx
