// A small client program for the logging tests of the bus C API: each run is
// a fresh process, so its first OXB_Open sets up the process's logging.
// Reports its own failures on stdout, so that stderr holds only what the
// SDK's logging writes there. Exit code 0 when every call answered as
// expected.
//
//   bus_api_logging_child quiet <config>          open, start, log, stop, close
//   bus_api_logging_child invalid-handle <config> open, then a device call with handle 0
//   bus_api_logging_child log <config> <message>  open, OXB_Log(message), close
//   bus_api_logging_child retry-setup <config> <message>
//       the first logging set-up fails (an appender "OrxTest::FailsOnce" of
//       the property file throws once); the second OXB_Open sets up again and
//       OXB_Log(message) reaches a file appender
#include "orlix/c_api/Orlix_Bus_API.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/spi/factory.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

int g_failures = 0;

void expect(long result, long expected, const char* call)
{
    if (result == expected)
        return;
    char text[256] = {};
    OXB_GetExtendedLastErrorString(text, sizeof text - 1);
    std::printf("%s gave %ld, expected %ld (%s)\n", call, result, expected, text);
    ++g_failures;
}

struct CFailsOnce
{
};

class CFailsOnceFactory : public log4cplus::spi::AppenderFactory
{
public:
    log4cplus::SharedAppenderPtr createObject(const log4cplus::helpers::Properties& props) override
    {
        if (m_first) {
            m_first = false;
            throw CFailsOnce();
        }
        return log4cplus::SharedAppenderPtr(new log4cplus::FileAppender(props));
    }

    const log4cplus::tstring& getTypeName() const override
    {
        static const log4cplus::tstring name = LOG4CPLUS_TEXT("OrxTest::FailsOnce");
        return name;
    }

private:
    bool m_first = true;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::printf("usage: %s <mode> <config> [message]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const char* config = argv[2];
    const char* message = argc > 3 ? argv[3] : "a message";

    if (mode == "quiet") {
        expect(OXB_Open(config, nullptr), 0, "OXB_Open");
        expect(OXB_Start(), 0, "OXB_Start");
        expect(OXB_Log(message), 0, "OXB_Log");
        int32_t id = 0, data = 0, r1 = 0, r2 = 0;
        const long event = OXB_ReadEvent(&id, &data, &r1, &r2);
        if (event != 0 && event != -11)
            expect(event, -11, "OXB_ReadEvent");
        expect(OXB_Stop(), 0, "OXB_Stop");
        expect(OXB_Close(), 0, "OXB_Close");
    } else if (mode == "invalid-handle") {
        expect(OXB_Open(config, nullptr), 0, "OXB_Open");
        expect(OXB_IsSimulated(0), -22, "OXB_IsSimulated");
        expect(OXB_Close(), 0, "OXB_Close");
    } else if (mode == "log") {
        expect(OXB_Open(config, nullptr), 0, "OXB_Open");
        expect(OXB_Log(message), 0, "OXB_Log");
        expect(OXB_Close(), 0, "OXB_Close");
    } else if (mode == "retry-setup") {
        log4cplus::spi::getAppenderFactoryRegistry().put(std::make_unique<CFailsOnceFactory>());
        expect(OXB_Open(config, nullptr), -515, "first OXB_Open");
        char text[64] = {};
        OXB_GetExtendedLastErrorString(text, sizeof text - 1);
        if (std::strcmp(text, "unknown exception") != 0) {
            std::printf("first OXB_Open left \"%s\"\n", text);
            ++g_failures;
        }
        expect(OXB_Open(config, nullptr), 0, "second OXB_Open");
        expect(OXB_Log(message), 0, "OXB_Log");
        expect(OXB_Close(), 0, "OXB_Close");
    } else {
        std::printf("unknown mode %s\n", mode.c_str());
        return 2;
    }
    return g_failures == 0 ? 0 : 1;
}
