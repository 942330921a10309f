/*
 * Hooks an appender of its own into a log4cplus logger and keeps a copy of each event that reaches
 * it. The constructor saves the logger's level and additivity before it changes the logger, and
 * the destructor looks the logger up again by name to put them back. Logging threads append and
 * tests read under the appender's mutex; the query methods work on the copy that records()
 * returns, so logging can go on meanwhile.
 */
#include "tests/support/LogCapture.h"

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>
#include <log4cplus/helpers/pointer.h>

#include <mutex>

namespace OrxTest {

class CLogCapture::CAppender : public log4cplus::Appender
{
public:
    CAppender() { setName(LOG4CPLUS_TEXT("OrxTestCapture")); }
    // destructorImpl() calls the virtual close(), so it must run here, while the override still
    // exists, and not in the base destructor.
    ~CAppender() override { destructorImpl(); }

    void close() override {}

    std::vector<CLogRecord> records() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.clear();
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The braces fill CLogRecord by position, so this order must match its declaration.
        m_records.push_back({event.getLoggerName(), event.getLogLevel(), event.getMessage(),
                             event.getFile(), event.getLine(), event.getFunction()});
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CLogRecord> m_records;
};

static log4cplus::Logger loggerFor(const std::string& name)
{
    return name.empty() ? log4cplus::Logger::getRoot() : log4cplus::Logger::getInstance(name);
}

CLogCapture::CLogCapture(const std::string& loggerName)
    : m_loggerName(loggerName)
{
    log4cplus::Logger logger = loggerFor(loggerName);
    m_oldLevel = logger.getLogLevel();
    m_oldAdditivity = logger.getAdditivity();
    m_appender = new CAppender;
    // The shared pointer takes ownership; the raw pointer stays because records() and clear() are
    // not part of the Appender interface.
    m_appenderRef = log4cplus::SharedAppenderPtr(m_appender);
    logger.addAppender(m_appenderRef);
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
}

CLogCapture::~CLogCapture()
{
    log4cplus::Logger logger = loggerFor(m_loggerName);
    logger.removeAppender(m_appenderRef);
    logger.setLogLevel(m_oldLevel);
    logger.setAdditivity(m_oldAdditivity);
}

std::vector<CLogRecord> CLogCapture::records() const
{
    return m_appender->records();
}

std::vector<std::string> CLogCapture::messages() const
{
    std::vector<std::string> result;
    for (const CLogRecord& record : records())
        result.push_back(record.message);
    return result;
}

int CLogCapture::count(const std::string& text) const
{
    int n = 0;
    for (const CLogRecord& record : records())
        n += record.message == text ? 1 : 0;
    return n;
}

int CLogCapture::countContaining(const std::string& part) const
{
    int n = 0;
    for (const CLogRecord& record : records())
        n += record.message.find(part) != std::string::npos ? 1 : 0;
    return n;
}

void CLogCapture::clear()
{
    m_appender->clear();
}

} // namespace OrxTest
