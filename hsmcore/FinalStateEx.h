// An extended final state: logs its entry and exit, keeps an active flag
// readable from any thread.
#pragma once

#include "hsmcore/StateExInterface.h"
#include "hsmcore/hsmcore_export.h"

#include <QFinalState>

#include <memory>

namespace QtOrlix {

class CFinalStateExPrivate;

class HSMCORE_EXPORT CFinalStateEx : public QFinalState, public CStateExInterface
{
    Q_OBJECT
    Q_INTERFACES(QtOrlix::CStateExInterface)
public:
    explicit CFinalStateEx(const QString& name, QState* parent = nullptr);
    ~CFinalStateEx() override;

    bool isActive() const;
    // Connects Qt's entered() of the state to the slot.
    void setEntryActivity(QObject* receiver, const char* slot);

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    std::unique_ptr<CFinalStateExPrivate> d;
};

} // namespace QtOrlix
