// Shared fixtures of the state-machine tests: an extended machine that runs
// in a worker thread, a thread-safe record of what happened in which order,
// and a probe object with the slots and signals the machines are wired to.
#pragma once

#include "hsmcore/StateMachine.h"

#include "tests/support/QtWorker.h"
#include "tests/support/WaitFor.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

namespace OrxTest {

// Entries appended from any thread, read from the test thread.
class CEventRecord
{
public:
    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    int count(const std::string& entry) const
    {
        const std::vector<std::string> all = entries();
        return static_cast<int>(std::count(all.begin(), all.end(), entry));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Lives in the machine's thread; its slots record their calls.
class CProbe : public QObject
{
    Q_OBJECT
public:
    explicit CProbe(CEventRecord& record, const QString& name = QStringLiteral("probe"))
        : m_record(record)
    {
        setObjectName(name);
    }

    void emitFired(int a, const QString& b, double c) { Q_EMIT fired(a, b, c); }
    void emitDone() { Q_EMIT done(); }

signals:
    void fired(int number, const QString& text, double value);
    void done();
    void failed();

public slots:
    void onEvent(QEvent*) { m_record.add("slot onEvent"); }
    void onTriggered() { m_record.add("slot onTriggered"); }
    void onDoActivity() { m_record.add("slot onDoActivity"); }
    void step() { m_record.add("step"); }
    void stepA() { m_record.add("stepA"); }
    void stepB() { m_record.add("stepB"); }
    void stepC() { m_record.add("stepC"); }
    void take(int number, const QString& text, double value)
    {
        m_record.add("take " + std::to_string(number) + " " + text.toStdString() + " " + std::to_string(value));
    }

private:
    CEventRecord& m_record;
};

// An extended machine named "Machine", built on the test thread and run in a
// worker thread. States are created as its children, and helper objects with
// make(), before start(); the harness deletes all of them in the worker.
class CMachineHarness
{
public:
    CMachineHarness()
        : machine(new QtOrlix::CStateMachine)
    {
        machine->setObjectName(QStringLiteral("Machine"));
        QObject::connect(machine, &QStateMachine::started, [this] { ++started; });
        QObject::connect(machine, &QStateMachine::stopped, [this] { ++stopped; });
    }

    ~CMachineHarness()
    {
        worker.run([this] {
            machine->QStateMachine::stop();
            delete machine;
            for (QObject* object : m_owned)
                delete object;
        });
    }

    CMachineHarness(const CMachineHarness&) = delete;
    CMachineHarness& operator=(const CMachineHarness&) = delete;

    template <class T, class... Args>
    T* make(Args&&... args)
    {
        T* object = new T(std::forward<Args>(args)...);
        m_owned.push_back(object);
        return object;
    }

    CProbe* probe(const QString& name = QStringLiteral("probe")) { return make<CProbe>(record, name); }

    // Moves the machine and the helpers to the worker (once) and starts it.
    bool start()
    {
        if (machine->thread() != worker.thread()) {
            worker.adopt(machine);
            for (QObject* object : m_owned)
                worker.adopt(object);
        }
        const int before = started.load();
        worker.run([this] { machine->start(); });
        return waitFor([&] { return started.load() > before; }, std::chrono::milliseconds(10000));
    }

    bool isActive(QAbstractState* state)
    {
        bool active = false;
        worker.run([&] { active = machine->isStateActive(state); });
        return active;
    }

    bool waitActive(QAbstractState* state, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        return waitFor([&] { return isActive(state); }, limit);
    }

    bool waitRecorded(const std::string& entry, int times = 1,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        return waitFor([&] { return record.count(entry) >= times; }, limit);
    }

    template <class Fn>
    void run(Fn&& fn)
    {
        worker.run(std::forward<Fn>(fn));
    }

    CQtWorker worker;
    CEventRecord record;
    QtOrlix::CStateMachine* machine;
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};

private:
    std::vector<QObject*> m_owned;
};

} // namespace OrxTest
