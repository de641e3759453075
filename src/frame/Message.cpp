#include "frame/Message.h"

namespace Mirvel::MessageBus {

// The two payloads the app's message types use, compiled once here.
template class MessageOf<>;
template class MessageOf<std::int32_t>;

}  // namespace Mirvel::MessageBus
