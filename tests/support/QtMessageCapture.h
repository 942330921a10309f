// Collects the Qt messages (qWarning and friends) written while the capture
// lives, from any thread. Header-only, for the test executables that use Qt.
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace OrxTest {

// Replaces Qt's process-wide message handler and keeps each message's text, without its type or
// context, in one static list. List and mutex are static because Qt takes a plain function
// pointer, which carries no object. Captures therefore share the list: a new one empties it, and
// nested ones must end in reverse order to put the right handler back.
class CQtMessageCapture
{
public:
    CQtMessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().clear();
        m_previous = qInstallMessageHandler(&CQtMessageCapture::handler);
    }
    ~CQtMessageCapture() { qInstallMessageHandler(m_previous); }
    CQtMessageCapture(const CQtMessageCapture&) = delete;
    CQtMessageCapture& operator=(const CQtMessageCapture&) = delete;

    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return messages();
    }

    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& message : all())
            n += message == text ? 1 : 0;
        return n;
    }

private:
    // Does not pass the text on to m_previous, so the earlier handler sees nothing meanwhile.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().push_back(text.toStdString());
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> v;
        return v;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace OrxTest
