/*
 * Checks that a persona is read back from the player preferences only when the text stored under
 * the prefix plus the e-mail address is exactly one of the four known names, with case and
 * trailing spaces counting.
 */
#include "data/StoredPersona.h"

#include <gtest/gtest.h>

#include "data/Persona.h"
#include "engine/PlayerPreferences.h"

namespace Mirvel::Data {
namespace {

TEST(StoredPersona, OnlyThePersonaNamesCountAndAnythingElseIsNothingStored) {
  const std::string email = "visitor@example.org";
  struct Case {
    const char* stored;  // nullptr: no value
    const char* persona;  // nullptr: nothing stored
  };
  for (const Case c : {Case{"Traveller", "Traveller"}, Case{"Guest", "Guest"}, Case{"Guide", "Guide"},
                       Case{"Creator", "Creator"}, Case{"", nullptr}, Case{"creator", nullptr},
                       Case{"Creator ", nullptr}, Case{"NullPersona", nullptr}, Case{nullptr, nullptr}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // Each case gets fresh preferences, so the null case really has no value under the key, unlike
    // the case that stores an empty string.
    Engine::PlayerPreferences prefs;
    if (c.stored) prefs.SetString(kPersonaPreferencePrefix + email, c.stored);
    const std::shared_ptr<Persona> read = ReadStoredPersona(prefs, email);
    if (c.persona) {
      ASSERT_TRUE(read);
      EXPECT_EQ(read->Name(), c.persona);
    } else {
      EXPECT_FALSE(read);
    }
  }
  Engine::PlayerPreferences numbers;
  // The key is the right one here; only the kind of value differs.
  numbers.SetInt(kPersonaPreferencePrefix + email, 3);
  EXPECT_FALSE(ReadStoredPersona(numbers, email)) << "a number is no persona";
}

}  // namespace
}  // namespace Mirvel::Data
