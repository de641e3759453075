// Icon: the pictures a popup, notification or toast can carry, by number.
// The numbers index IconRepository's list; None (16) is past its end and
// stands for "no icon". Plain enum; no thread rules.
#pragma once

namespace Mirvel::General {

enum class Icon : int {
  Checkmark = 0, Mirvel = 1, Moon = 2, Camera = 3, Question = 4, Videocamera = 5, ArStation = 6,
  NoARStation = 7, Headphones = 8, NoInternet = 9, Warning = 10, CameraViewfinder = 11, NoLocation = 12,
  GoBack = 13, WalkingFeet = 14, Trashcan = 15, None = 16,
};

}  // namespace Mirvel::General
