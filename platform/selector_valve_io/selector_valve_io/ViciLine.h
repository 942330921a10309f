// One open serial port shared by the valve interfaces that opened it: the
// registry opens it for the first user and closes it after the last, and
// exchange runs one request and its answer under the line's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct RixBusRecord;

namespace Orx {

class CViciLine
{
public:
    ~CViciLine();
    CViciLine(const CViciLine&) = delete;
    CViciLine& operator=(const CViciLine&) = delete;

    // The open line of port, opened when no one holds it yet; null and the
    // interface error code in error when it cannot be opened.
    static std::shared_ptr<CViciLine> acquire(const std::string& port, unsigned& error);

    // Writes request + CR, reads one answer line (without its CR). Returns
    // an interface error code, 0 on success.
    unsigned exchange(const std::string& request, std::string& answer);

private:
    explicit CViciLine(std::string port);

    std::string m_port;
    std::unique_ptr<RixBusRecord> m_record;
    std::mutex m_exchange;
};

} // namespace Orx
