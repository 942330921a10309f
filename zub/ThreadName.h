// The name the system shows for a thread: in ps and top, in debuggers and
// profilers, in /proc.
#pragma once

#include <pthread.h>

#include <string>

namespace Zub {

// The kernel keeps the first 15 characters.
inline void nameThread(pthread_t thread, const std::string& name)
{
    pthread_setname_np(thread, name.substr(0, 15).c_str());
}

} // namespace Zub
