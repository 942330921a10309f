#include "tests/orlix/driver/local/LoopTestDoubles.h"

#include <stdexcept>

namespace OrxTest {

CScriptedInput::CScriptedInput(double value)
    : m_value(value)
{
}

double CScriptedInput::readInputValue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_reads;
    // A popped value also becomes m_value, so when the script runs out the last one keeps being
    // returned. With script {1, 2}, reads give 1, 2, 2.
    if (!m_script.empty()) {
        m_value = m_script.front();
        m_script.pop_front();
    }
    return m_value;
}

void CScriptedInput::setValue(double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops values not yet read; otherwise they would still come before the new constant.
    m_script.clear();
    m_value = value;
}

void CScriptedInput::script(const std::vector<double>& values)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.assign(values.begin(), values.end());
}

int CScriptedInput::readCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads;
}

void CRecordingOutput::writeOutputValue(double value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failing write uses up one failure and is not recorded, so writes() holds successful writes
    // only.
    if (m_failures > 0) {
        --m_failures;
        throw std::runtime_error("output failed");
    }
    m_writes.push_back(value);
}

void CRecordingOutput::setEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enableCalls.push_back(enabled);
}

std::vector<double> CRecordingOutput::writes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

std::vector<bool> CRecordingOutput::enableCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enableCalls;
}

void CRecordingOutput::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves m_failures alone: failures still due survive a clear().
    m_writes.clear();
    m_enableCalls.clear();
}

void CRecordingOutput::failNextWrites(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures = count;
}

CPlant::CPlant(double y)
    : m_y(y)
{
}

double CPlant::readInputValue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_y;
}

void CPlant::writeOutputValue(double u)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // From y = 0, writing u = 5 gives y = 1, and writing 5.5 next gives 1.9.
    m_y += 0.2 * (u - m_y);
}

void CPlant::init()
{
}

CTestLoop::CTestLoop(int sampleTime_ms, std::chrono::milliseconds cycleDuration,
                     std::atomic<int>* overlapGroup)
    : m_sampleTime(sampleTime_ms)
    , m_cycleDuration_us(std::chrono::duration_cast<std::chrono::microseconds>(cycleDuration).count())
    , m_overlapGroup(overlapGroup)
{
}

void CTestLoop::process()
{
    const Clock::time_point start = Clock::now();
    // Only the cycle that enters while the counter is above zero is marked, not the one already
    // running. A test therefore has to check overlapped() on each loop of the group.
    if (m_overlapGroup && m_overlapGroup->fetch_add(1) != 0)
        m_overlapped = true;
    std::string failure;
    std::function<void()> onCycle;
    {
        // Copies the settings so the hook runs without the lock and may call setters and getters
        // of this loop. A failure text set by the hook takes effect in the next cycle.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_starts.push_back(start);
        m_thread = std::this_thread::get_id();
        failure = m_failure;
        onCycle = m_onCycle;
    }
    const std::chrono::microseconds duration(m_cycleDuration_us.load());
    // Sleeps until a point counted from start, so the bookkeeping above is part of the cycle time
    // and not added to it.
    if (duration.count() > 0)
        std::this_thread::sleep_until(start + duration);
    Orx::IControlLoop::process();
    ++m_cycles;
    // Leaves the group before the hook runs, so time spent in the hook does not count as overlap.
    if (m_overlapGroup)
        m_overlapGroup->fetch_sub(1);
    if (onCycle)
        onCycle();
    // Thrown last, so a failing cycle is still counted and has run its hook.
    if (!failure.empty())
        throw std::runtime_error(failure);
}

int CTestLoop::sampleTime_ms() const
{
    return m_sampleTime;
}

std::string CTestLoop::getTypeName() const
{
    return "OrxTest::CTestLoop";
}

void CTestLoop::setParameters(const Orx::CControlParameters& parameters)
{
    m_parameters = parameters;
}

Orx::CControlParameters& CTestLoop::controlParameters()
{
    return m_parameters;
}

double CTestLoop::actualValue() const
{
    return 0.0;
}

void CTestLoop::setSampleTime(int ms)
{
    m_sampleTime = ms;
}

void CTestLoop::setCycleDuration(std::chrono::milliseconds duration)
{
    m_cycleDuration_us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

void CTestLoop::setFailure(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failure = text;
}

void CTestLoop::setOnCycle(std::function<void()> onCycle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onCycle = std::move(onCycle);
}

int CTestLoop::cycles() const
{
    return m_cycles;
}

bool CTestLoop::overlapped() const
{
    return m_overlapped;
}

std::vector<CTestLoop::Clock::time_point> CTestLoop::cycleStarts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_starts;
}

std::thread::id CTestLoop::cycleThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread;
}

void CTestLoop::calculateOutput()
{
}

} // namespace OrxTest
