// KtWrapperPtr<T>: a small view object (typically a pair of borrowed
// pointers) held by value but used like a pointer to it, so that arrays of
// views read as arrays of pointers:
//     KtDArray<KtWrapperPtr<KaReadOnlyBodyMapWrapper>> views;
//     views.data[id]->unlockedVariableIds(ids);
// It owns nothing beyond the T it holds; copying it copies the T.
#pragma once

template <class T>
class KtWrapperPtr {
public:
    // A default-constructed T.
    KtWrapperPtr() = default;
    KtWrapperPtr(const T& wrapped) : wrapped_(wrapped) {}

    [[nodiscard]] T* operator->() { return &wrapped_; }
    [[nodiscard]] const T* operator->() const { return &wrapped_; }
    [[nodiscard]] T& operator*() { return wrapped_; }
    [[nodiscard]] const T& operator*() const { return wrapped_; }
    [[nodiscard]] T* get() { return &wrapped_; }
    [[nodiscard]] const T* get() const { return &wrapped_; }

private:
    T wrapped_{};
};
