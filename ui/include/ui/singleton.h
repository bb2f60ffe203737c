#pragma once
// SingletonT<T>::self(): the process-wide instance of T, made on first use
// (thread-safe) and destroyed at exit. T may keep its constructor protected.

template <class T>
class SingletonT {
 public:
  static T& self() {
    struct Instance : T {};
    static Instance instance;
    return instance;
  }
};
