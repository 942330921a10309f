// Elements to wire test loops from: a scripted input, a recording output, a
// first-order plant that is input and output at once, and a loop whose sample
// time and cycle length the test sets.
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/ControlParameters.h"
#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/common/ILoopIn.h"
#include "orlix/driver/local/controller/common/ILoopInOut.h"
#include "orlix/driver/local/controller/common/ILoopOut.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace OrxTest {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives the scripted values in turn, then the last one again and again.
class CScriptedInput : public Orx::ILoopIn
{
public:
    explicit CScriptedInput(double value = 0.0);
    double readInputValue() override;

    void setValue(double value);
    void script(const std::vector<double>& values);
    int readCount() const;

private:
    mutable std::mutex m_mutex;
    std::deque<double> m_script;
    double m_value;
    int m_reads = 0;
};

// Records every value that reaches it and every enable call.
class CRecordingOutput : public Orx::ILoopOut
{
public:
    void writeOutputValue(double value) override;
    void setEnabled(bool enabled) override;

    std::vector<double> writes() const;
    std::vector<bool> enableCalls() const;
    void clear();
    // The next count writes throw std::runtime_error "output failed".
    void failNextWrites(int count);

private:
    mutable std::mutex m_mutex;
    std::vector<double> m_writes;
    std::vector<bool> m_enableCalls;
    int m_failures = 0;
};

// A first-order plant: each written u moves y by 0.2 x (u - y).
class CPlant : public Orx::ILoopInOut
{
public:
    explicit CPlant(double y = 0.0);
    double readInputValue() override;
    void writeOutputValue(double u) override;
    void init() override;

private:
    mutable std::mutex m_mutex;
    double m_y;
};

// A loop for the processor: its cycle takes cycleDuration, counts itself,
// notes when and on which thread it ran and whether another cycle of the
// same overlap group ran at that moment, and runs onCycle when set.
class CTestLoop : public Orx::IControlLoop
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CTestLoop(int sampleTime_ms, std::chrono::milliseconds cycleDuration = {},
                       std::atomic<int>* overlapGroup = nullptr);

    void process() override;
    int sampleTime_ms() const override;
    std::string getTypeName() const override;
    void setParameters(const Orx::CControlParameters& parameters) override;
    Orx::CControlParameters& controlParameters() override;
    double actualValue() const override;

    void setSampleTime(int ms);
    void setCycleDuration(std::chrono::milliseconds duration);
    // Every cycle throws std::runtime_error(text) while set; "" stops it.
    void setFailure(const std::string& text);
    void setOnCycle(std::function<void()> onCycle);

    int cycles() const;
    bool overlapped() const;
    std::vector<Clock::time_point> cycleStarts() const;
    std::thread::id cycleThread() const;

protected:
    void calculateOutput() override;

private:
    std::atomic<int> m_sampleTime;
    std::atomic<long long> m_cycleDuration_us;
    std::atomic<int>* m_overlapGroup;
    std::atomic<bool> m_overlapped{false};
    std::atomic<int> m_cycles{0};
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_starts;
    std::thread::id m_thread;
    std::string m_failure;
    std::function<void()> m_onCycle;
    Orx::CControlParameters m_parameters;
};

// A loop built from its configuration element, wired to a scripted input
// and a recording output, and enabled.
template <class Loop>
struct CConfiguredLoop
{
    explicit CConfiguredLoop(const boost::property_tree::ptree& tree)
        : loop(std::make_shared<Loop>(tree))
    {
        loop->setInput(input);
        loop->setOutput(output);
        loop->setEnabled(true);
    }
    // One cycle at actual value y; the control value afterwards.
    double cycle(double y)
    {
        input->setValue(y);
        loop->process();
        return loop->readControlValue();
    }
    std::shared_ptr<CScriptedInput> input = std::make_shared<CScriptedInput>(0.0);
    std::shared_ptr<CRecordingOutput> output = std::make_shared<CRecordingOutput>();
    std::shared_ptr<Loop> loop;
};

} // namespace OrxTest
