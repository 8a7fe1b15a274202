#pragma once
// Shared state registered once at start-up and reached by type afterwards.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeindex>

namespace vellanes::shell {

class StateRegistry {
 public:
  // Registering a second object of a type is a programming error: it aborts.
  template <class T, class... Args>
  T& manage(Args&&... args) {
    auto [it, inserted] = objects_.emplace(std::type_index(typeid(T)), nullptr);
    if (!inserted) {
      std::fprintf(stderr, "state of type %s is already managed\n", typeid(T).name());
      std::abort();
    }
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    it->second = object;
    return *object;
  }

  template <class T>
  T* try_get() const {
    auto it = objects_.find(std::type_index(typeid(T)));
    return it == objects_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Asking for a type that was never registered is a programming error.
  template <class T>
  T& get() const {
    T* object = try_get<T>();
    if (!object) {
      std::fprintf(stderr, "state of type %s is not managed\n", typeid(T).name());
      std::abort();
    }
    return *object;
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace vellanes::shell
