// An extended history state: logs its entry and exit like the other extended
// states (Qt rarely enters a history state itself; it stands for the state
// it remembers).
#pragma once

#include "hsmcore/StateExInterface.h"
#include "hsmcore/hsmcore_export.h"

#include <QHistoryState>

namespace QtOrlix {

class CStateEx;

class HSMCORE_EXPORT CHistoryStateEx : public QHistoryState, public CStateExInterface
{
    Q_OBJECT
    Q_INTERFACES(QtOrlix::CStateExInterface)
public:
    explicit CHistoryStateEx(const QString& name, QState* parent = nullptr);
    CHistoryStateEx(const QString& name, QHistoryState::HistoryType type, QState* parent = nullptr);
    ~CHistoryStateEx() override;

    // The parent state when it is an extended state, else null.
    CStateEx* parentStateEx() const;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
};

} // namespace QtOrlix
