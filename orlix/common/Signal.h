// The signal without arguments that several SDK interfaces offer (changed,
// switching, destroyed), compiled once, in this library: a source that
// includes this header instead of <boost/signals2/signal.hpp> calls its
// member functions there instead of compiling them again.
#pragma once

#include <boost/signals2/signal.hpp>

extern template class boost::signals2::signal<void()>;
extern template class boost::signals2::slot<void(), boost::function<void()>>;
