/*
 * Checks how sign names are built from titles and how one template node becomes a set of finished
 * signs. The first test calls the static text helpers alone. The second builds a template in a
 * small world, lets the manager copy it under a parent node, and reads the copies back through
 * their names, parent and texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/scene/QTVSignageManager.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::ARScene {
namespace {

TEST(SignAuthoring, TitlesFoldIntoSignNames) {
  struct Case {
    int n;
    const char* title;
    const char* name;
  };
  for (const Case c : {Case{1, "Ärzte", "Sign_NEW001_Aerzte"}, Case{2, "Über uns", "Sign_NEW002_Ueberuns"},
                       Case{12, "Höfe / Gärten (Nord)", "Sign_NEW012_HoefeGaertenNord"},
                       Case{3, "„Öl-Bilder“\nSaal", "Sign_NEW003_OelBilderSaal"},
                       Case{7, "Kasse\r\nGarderobe", "Sign_NEW007_KasseGarderobe"},
                       // Only the listed umlauts are spelled out.
                       Case{100, "Grüße aus Ölten", "Sign_NEW100_GrueßeausOelten"}}) {
    SCOPED_TRACE(c.title);
    // The number is padded to three digits, and spaces, line breaks and punctuation drop out of
    // the title: 12 with "Höfe / Gärten (Nord)" gives NEW012 and HoefeGaertenNord.
    EXPECT_EQ(QTVSignageManager::SignName(c.n, c.title), c.name);
  }
  EXPECT_EQ(QTVSignageManager::WithoutUmlaute("üÜäÄöÖ"), "ueUeaeAeoeOe");
}

TEST(SignAuthoring, CreateSignsCopiesTheTemplateOncePerTitleInOrder) {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* prefab = world.CreateNode("SignTemplate");
  Engine::Node* front = world.CreateNode("Title", prefab);
  front->AddComponent<Engine::Text>();
  Engine::Node* back = world.CreateNode("Title", world.CreateNode("Back", prefab));
  back->AddComponent<Engine::Text>();
  // Switched off so that a search limited to active nodes would miss this title.
  back->SetActive(false);
  // Holds a Text as well but must keep its own words, so having a Text is not enough to be filled
  // with the title.
  world.CreateNode("Subtitle", prefab)->AddComponent<Engine::Text>()->SetText("keep");
  Engine::Node* signs = world.CreateNode("Signs");
  auto* manager = world.CreateNode("Signage")->AddComponent<QTVSignageManager>();
  manager->titles = {"Ausgang", "Café Ärmel"};
  // signPrefab is still unset here, so two waiting titles yield an empty list.
  EXPECT_TRUE(manager->CreateSigns(signs).empty()) << "no template, no signs";

  manager->signPrefab = prefab->Weak();
  const std::vector<Engine::Node*> made = manager->CreateSigns(signs);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->Name(), "Sign_NEW001_Ausgang");
  EXPECT_EQ(made[1]->Name(), "Sign_NEW002_CaféAermel");
  EXPECT_EQ(made[1]->Parent(), signs);
  std::vector<std::string> texts;
  for (Engine::Text* t : made[1]->GetComponentsInChildren<Engine::Text>(true)) texts.push_back(t->GetText());
  EXPECT_EQ(texts, (std::vector<std::string>{"Café Ärmel", "Café Ärmel", "keep"})) << "inactive titles too";
  EXPECT_EQ(front->GetComponent<Engine::Text>()->GetText(), "") << "the template stays as it was";
}

}  // namespace
}  // namespace Mirvel::ARScene
