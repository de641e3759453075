// TypeBuilder: how the bundle kit describes one component type (its
// fields by name with their checks, its bindable events and operations).
// Used by the kit and by layers above it that add types of their own
// (KitBundleComponents::AddType). Thread rules: main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>

#include "content/KitBundleTypes.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content::internal {

using Kind = Value::Kind;

// Builds the refusal a setter returns. Since an empty string means the value was taken, this text
// must never be empty. It copies `what` into its own string, so callers may pass the c_str() of a
// temporary.
inline std::string Want(const char* what) { return std::string("takes ") + what; }

inline bool FitsFloat(double d) { return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max(); }

// Writes `out` as it goes, so a refusal can leave it half filled: [1, 2, 1e39] sets two elements
// before failing. Pass a local and copy it on success, as Vector does.
template <int N>
std::string ReadVector(const Value& v, glm::vec<N, float>& out) {
  if (v.kind != Kind::Numbers || v.numbers.size() != N)
    return Want(("an array of " + std::to_string(N) + " numbers").c_str());
  for (int i = 0; i < N; ++i) {
    if (!FitsFloat(v.numbers[static_cast<std::size_t>(i)])) return Want("finite numbers");
    out[i] = static_cast<float>(v.numbers[static_cast<std::size_t>(i)]);
  }
  return {};
}

// Wraps typed member pointers and lambdas in the type-erased functions of a KitType, so one table
// can hold every component type. The wrappers cast Component& to T& unchecked, so a KitType's
// functions may only be given a component of its own T, such as one from its `add` or `find`.
// Calls chain, and Done ends the chain.
template <class T>
class TypeBuilder {
 public:
  TypeBuilder() {
    type_.add = [](Engine::Node& n) -> Engine::Component* { return n.AddComponent<T>(); };
    type_.find = [](Engine::Node& n) -> Engine::Component* { return n.GetComponent<T>(); };
  }

  TypeBuilder& Float(const char* name, float T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Number || !FitsFloat(v.number)) return Want("a finite number");
      c.*member = static_cast<float>(v.number);
      return {};
    });
  }
  TypeBuilder& Bool(const char* name, bool T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Bool) return Want("true or false");
      c.*member = v.flag;
      return {};
    });
  }
  TypeBuilder& Text(const char* name, std::string T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Text) return Want("a text");
      c.*member = v.text;
      return {};
    });
  }
  // Reads into a local first, so a refused array leaves the component's vector as it was.
  template <int N>
  TypeBuilder& Vector(const char* name, glm::vec<N, float> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      glm::vec<N, float> out{};
      std::string why = ReadVector<N>(v, out);
      if (why.empty()) c.*member = out;
      return why;
    });
  }
  // A layer mask: a whole number from 0 to 4294967295.
  TypeBuilder& Mask(const char* name, std::uint32_t T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node&) -> std::string {
      // The negated `>=` also refuses NaN, which fails every comparison. Infinity falls to the
      // upper bound, so the cast below only sees values a uint32 can hold.
      if (v.kind != Kind::Number || !(v.number >= 0) || v.number > 4294967295.0 || std::trunc(v.number) != v.number)
        return Want("a layer mask, a whole number from 0 to 4294967295");
      c.*member = static_cast<std::uint32_t>(v.number);
      return {};
    });
  }
  TypeBuilder& NodeRef(const char* name, Engine::WeakPtr<Engine::Node> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node& root) -> std::string {
      if (v.kind != Kind::Node) return Want("{\"node\": \"<path>\"}");
      Engine::Node* target = NodeAt(root, v.text);
      if (!target) return "names no node of the template (\"" + v.text + "\")";
      c.*member = target->Weak();
      return {};
    });
  }
  // A component of type C on the named node; a RectTransform is added when missing.
  template <class C>
  TypeBuilder& ComponentRef(const char* name, Engine::WeakPtr<C> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node& root) -> std::string {
      if (v.kind != Kind::Node) return Want("{\"node\": \"<path>\"}");
      Engine::Node* target = NodeAt(root, v.text);
      if (!target) return "names no node of the template (\"" + v.text + "\")";
      C* found = target->GetComponent<C>();
      // Only this one type is created on demand, so the null check below can fail only for other
      // types. `if constexpr` drops the step entirely when C is something else.
      if constexpr (std::is_same_v<C, Engine::RectTransform>)
        if (!found) found = target->AddComponent<Engine::RectTransform>();
      if (!found) return "names a node without the component it needs (\"" + v.text + "\")";
      c.*member = found->template Weak<C>();
      return {};
    });
  }
  // Nodes of the template by their paths, as an array of texts.
  TypeBuilder& NodeList(const char* name, std::vector<Engine::WeakPtr<Engine::Node>> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node& root) -> std::string {
      if (v.kind != Kind::Texts) return Want("an array of node paths");
      // Gathered in a local and moved in only once every path resolves: with ["a", "missing"] the
      // member keeps its old list. An empty array is accepted and clears the list; a path given
      // twice is stored twice.
      std::vector<Engine::WeakPtr<Engine::Node>> nodes;
      for (const std::string& path : v.texts) {
        Engine::Node* target = NodeAt(root, path);
        if (!target) return "names no node of the template (\"" + path + "\")";
        nodes.push_back(target->Weak());
      }
      c.*member = std::move(nodes);
      return {};
    });
  }
  // A component of type C on each of the named nodes.
  template <class C>
  TypeBuilder& ComponentList(const char* name, std::vector<Engine::WeakPtr<C>> T::*member) {
    return Field(name, [member](T& c, const Value& v, Engine::Node& root) -> std::string {
      if (v.kind != Kind::Texts) return Want("an array of node paths");
      // All or nothing, as in NodeList. Unlike ComponentRef, a missing RectTransform is not added
      // here but refused.
      std::vector<Engine::WeakPtr<C>> found;
      for (const std::string& path : v.texts) {
        Engine::Node* target = NodeAt(root, path);
        if (!target) return "names no node of the template (\"" + path + "\")";
        C* component = target->GetComponent<C>();
        if (!component) return "names a node without the component it needs (\"" + path + "\")";
        found.push_back(component->template Weak<C>());
      }
      c.*member = std::move(found);
      return {};
    });
  }
  // Both bounds are inclusive. With min 0 and max 10, 10 is taken, while 2.5 and 11 are refused.
  // NaN is refused too, because it differs from its own truncation.
  TypeBuilder& Int(const char* name, int T::*member, int min, int max) {
    return Field(name, [member, min, max](T& c, const Value& v, Engine::Node&) -> std::string {
      if (v.kind != Kind::Number || std::trunc(v.number) != v.number || v.number < min || v.number > max)
        return Want(("a whole number from " + std::to_string(min) + " to " + std::to_string(max)).c_str());
      c.*member = static_cast<int>(v.number);
      return {};
    });
  }
  // Every field method ends here. `set` must return "" once it has stored the value, and should
  // leave the component untouched when it returns a reason. Reusing a name replaces the earlier
  // setter.
  TypeBuilder& Field(const char* name, std::function<std::string(T&, const Value&, Engine::Node&)> set) {
    type_.fields[name] = [set](Engine::Component& c, const Value& v, Engine::Node& root) {
      return set(static_cast<T&>(c), v, root);
    };
    return *this;
  }

  // The Value made for the handler lives only until the handler returns, so a handler that needs
  // it later must copy it. The pointer is null when the event carries nothing the kit hands on.
  template <class... A>
  TypeBuilder& Event(const char* name, Engine::Event<A...> T::*member) {
    EventHook hook;
    hook.carries = Carries<A...>();
    hook.subscribe = [member](Engine::Component& c, std::function<void(const Value*)> handler) {
      return (static_cast<T&>(c).*member).Subscribe([handler](A... args) { handler(AsValue(args...).get()); });
    };
    type_.events[name] = std::move(hook);
    return *this;
  }

  TypeBuilder& Op(const char* name, void (T::*f)()) {
    return Add(name, ArgKind::None, [f](T& c, const Value*, Engine::Node*) { (c.*f)(); });
  }
  // Reads the argument without a null check, as do OpInt, OpBool and OpText: the caller must
  // supply a value of the kind recorded in `takes`.
  TypeBuilder& OpFloat(const char* name, void (T::*f)(float)) {
    return Add(name, ArgKind::Number,
               [f](T& c, const Value* v, Engine::Node*) { (c.*f)(static_cast<float>(v->number)); });
  }
  // Clamps before casting, since converting a double outside int's range is undefined, then drops
  // the fraction toward zero: 3e9 becomes 2147483647 and -2.7 becomes -2.
  TypeBuilder& OpInt(const char* name, void (T::*f)(int)) {
    return Add(name, ArgKind::Number, [f](T& c, const Value* v, Engine::Node*) {
      const double clamped = std::clamp(v->number, -2147483648.0, 2147483647.0);
      (c.*f)(static_cast<int>(std::trunc(clamped)));
    });
  }
  TypeBuilder& OpBool(const char* name, void (T::*f)(bool)) {
    return Add(name, ArgKind::Bool, [f](T& c, const Value* v, Engine::Node*) { (c.*f)(v->flag); });
  }
  TypeBuilder& OpText(const char* name, void (T::*f)(const std::string&)) {
    return Add(name, ArgKind::Text, [f](T& c, const Value* v, Engine::Node*) { (c.*f)(v->text); });
  }
  // Ignores the value and passes on the node, which the caller has already resolved from it.
  TypeBuilder& OpNode(const char* name, void (T::*f)(Engine::Node*)) {
    return Add(name, ArgKind::Node, [f](T& c, const Value*, Engine::Node* n) { (c.*f)(n); });
  }
  // Stores `takes` beside the call so that an argument's kind can be checked without running the
  // operation.
  TypeBuilder& Add(const char* name, ArgKind takes, std::function<void(T&, const Value*, Engine::Node*)> call) {
    type_.operations[name] = Operation{takes, [call](Engine::Component& c, const Value* v, Engine::Node* n) {
                                         call(static_cast<T&>(c), v, n);
                                       }};
    return *this;
  }

  // Moves the description out, so call it last and once per builder.
  KitType Done() { return std::move(type_); }

 private:
  // Works from the types alone, so the kind is known before the event ever fires. Decay lets
  // `const std::string&` count as text. Bool is tested first because it is also arithmetic and
  // would otherwise be reported as a number.
  template <class... A>
  static ArgKind Carries() {
    if constexpr (sizeof...(A) != 1) {
      return ArgKind::None;
    } else {
      using First = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
      if constexpr (std::is_same_v<First, bool>) return ArgKind::Bool;
      else if constexpr (std::is_arithmetic_v<First>) return ArgKind::Number;
      else if constexpr (std::is_same_v<First, std::string>) return ArgKind::Text;
      else return ArgKind::None;
    }
  }
  // Must branch exactly as Carries does, or a handler would receive a kind other than the
  // announced one. Events with no argument or several give null.
  template <class... A>
  static std::unique_ptr<Value> AsValue(const A&... args) {
    if constexpr (sizeof...(A) != 1) {
      return nullptr;
    } else {
      auto v = std::make_unique<Value>();
      const auto& arg = std::get<0>(std::tie(args...));
      using First = std::decay_t<decltype(arg)>;
      if constexpr (std::is_same_v<First, bool>) {
        v->kind = Kind::Bool;
        v->flag = arg;
      } else if constexpr (std::is_arithmetic_v<First>) {
        v->kind = Kind::Number;
        v->number = static_cast<double>(arg);
      } else if constexpr (std::is_same_v<First, std::string>) {
        v->kind = Kind::Text;
        v->text = arg;
      } else {
        return nullptr;
      }
      return v;
    }
  }

  KitType type_;
};


}  // namespace Mirvel::Content::internal
