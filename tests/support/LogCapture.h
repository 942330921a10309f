// Captures the records that one named log4cplus logger writes while the
// capture lives, so tests can assert exact log lines.
#pragma once

#include <log4cplus/appender.h>

#include <memory>
#include <string>
#include <vector>

namespace OrxTest {

struct CLogRecord
{
    std::string logger;
    int level = 0;          // log4cplus::LogLevel
    std::string message;
    // Source location that the record carries ("" and -1 when none).
    std::string file;
    int line = -1;
    std::string function;
};

class CLogCapture
{
public:
    // Attaches to the logger named loggerName ("" for the root logger) and
    // lowers its level to TRACE for the lifetime of the capture.
    explicit CLogCapture(const std::string& loggerName);
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::vector<CLogRecord> records() const;
    std::vector<std::string> messages() const;
    // Number of records whose message equals text exactly.
    int count(const std::string& text) const;
    // Number of records whose message contains part.
    int countContaining(const std::string& part) const;
    void clear();

private:
    class CAppender;
    std::string m_loggerName;
    int m_oldLevel;
    bool m_oldAdditivity;
    CAppender* m_appender;                  // owned through m_appenderRef
    log4cplus::SharedAppenderPtr m_appenderRef;
};

} // namespace OrxTest
