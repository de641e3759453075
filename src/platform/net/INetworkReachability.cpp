/*
 * Turns a reachability value into its enumerator's name; a number outside the enum, possible
 * through a cast, falls past the switch and gives "Unknown".
 */
#include "platform/net/INetworkReachability.h"

namespace Mirvel::Platform::Net {

const char* ToString(NetworkReachability value) {
  switch (value) {
    case NetworkReachability::NotReachable: return "NotReachable";
    case NetworkReachability::ReachableViaCarrierDataNetwork: return "ReachableViaCarrierDataNetwork";
    case NetworkReachability::ReachableViaLocalAreaNetwork: return "ReachableViaLocalAreaNetwork";
  }
  return "Unknown";
}

}  // namespace Mirvel::Platform::Net
