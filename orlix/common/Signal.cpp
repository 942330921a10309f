/*
 * Provides the explicit instantiations that the header's extern template declarations rely on.
 */
#include "orlix/common/Signal.h"

template class boost::signals2::signal<void()>;
template class boost::signals2::slot<void(), boost::function<void()>>;
