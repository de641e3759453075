/*
 * Checks which rights each persona holds by asking Can for every pair of persona and right in one
 * table, and then compares the size of each persona's permission set with the table, so that a
 * right granted elsewhere is noticed too. A new right or persona has to be entered here as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/Personas.h"

namespace Mirvel::Data {
namespace {

// The whole rights table: one row per right, one column per persona, and
// the null persona, which holds none.
TEST(Persona, RightsTable) {
  struct Row {
    Access access;
    const char* name;
    bool traveller, guest, guide, creator;
  };
  // The order of the rows is part of the test: a row's position must equal the number of its
  // Access value, from 0 for GlimoMode to 11 for MultiUser. New values belong at the end, because
  // inserting one shifts the rest.
  const Row rows[] = {
      {Access::GlimoMode, "GlimoMode", true, true, true, true},
      {Access::Multipeer, "Multipeer", false, true, true, false},
      {Access::GuideMode, "GuideMode", false, false, true, true},
      {Access::EditTools, "EditTools", false, false, true, true},
      {Access::Deridiri, "Deridiri", false, false, true, true},
      {Access::PaparazzoMode, "PaparazzoMode", false, true, true, true},
      {Access::Map, "Map", true, false, true, true},
      {Access::Minimap, "Minimap", true, true, true, true},
      {Access::MediaControls, "MediaControls", true, false, true, true},
      {Access::DebugInfo, "DebugInfo", false, false, true, true},
      {Access::CloudAnchorPlacement, "CloudAnchorPlacement", false, false, true, true},
      {Access::MultiUser, "MultiUser", false, false, false, true},
  };
  const Traveller traveller;
  const Guest guest;
  const Guide guide;
  const Creator creator;
  const NullPersona nobody;
  int value = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(static_cast<int>(r.access), value++) << "stored values";
    EXPECT_EQ(traveller.Can(r.access), r.traveller);
    EXPECT_EQ(guest.Can(r.access), r.guest);
    EXPECT_EQ(guide.Can(r.access), r.guide);
    EXPECT_EQ(creator.Can(r.access), r.creator);
    EXPECT_FALSE(nobody.Can(r.access));
  }
  // Nothing outside the table.
  for (const Persona* p : std::vector<const Persona*>{&traveller, &guest, &guide, &creator, &nobody}) {
    // The traveller, for example, is granted 4 rights by the table: GlimoMode, Map, Minimap and
    // MediaControls. A fifth entry in its set would be a right the table does not know.
    std::size_t granted = 0;
    for (const Row& r : rows) granted += p->Can(r.access) ? 1 : 0;
    EXPECT_EQ(p->Permissions().size(), granted) << p->Name();
  }
  EXPECT_EQ(std::vector<std::string>({std::string(traveller.Name()), std::string(guest.Name()),
                                      std::string(guide.Name()), std::string(creator.Name()),
                                      std::string(nobody.Name())}),
            (std::vector<std::string>{"Traveller", "Guest", "Guide", "Creator", "NullPersona"}));
}

}  // namespace
}  // namespace Mirvel::Data
