// A model vector of elements indexed by body id for an operation that takes
// the elements of one body after another out of it and appends new ones, as
// triangulation and the skeleton bones do. A body's elements are found
// through the index instead of a pass over the vector, and leave their
// places empty; the empty places are closed once, when the operation ends.
// That leaves the vector in the order that closing it after every body
// would have: the elements that stayed in their order, then the new ones in
// the order they came.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

template <class T>
class KaVectorByBody {
public:
    // The vector must not change but through this index while it lives.
    explicit KaVectorByBody(std::vector<T*>& modelVector) : elements_(modelVector) {
        for (std::size_t i = 0; i < elements_.size(); ++i)
            if (elements_[i]) places_[elements_[i]->bodyId].push_back(i);
    }
    KaVectorByBody(const KaVectorByBody&) = delete;
    KaVectorByBody& operator=(const KaVectorByBody&) = delete;
    // Closes the empty places when closeUpAtEnd was called; null entries go
    // with them, as a pass that takes a body's elements out drops them.
    ~KaVectorByBody() {
        if (closeUp_) std::erase(elements_, nullptr);
    }

    [[nodiscard]] std::size_t size() const { return elements_.size(); }

    // Takes every element with the body id out of the vector into taken, in
    // vector order, leaving their places empty; returns the places.
    std::vector<std::size_t> take(int bodyId, std::vector<T*>& taken) {
        auto found = places_.find(bodyId);
        if (found == places_.end()) return {};
        std::vector<std::size_t> places = std::move(found->second);
        places_.erase(found);
        for (std::size_t place : places) {
            taken.push_back(elements_[place]);
            elements_[place] = nullptr;
        }
        return places;
    }

    // Undoes a take: the elements go back to their places, and the vector
    // loses what was appended after it had the given size.
    void putBack(int bodyId, const std::vector<T*>& taken, std::vector<std::size_t> places, std::size_t size) {
        elements_.resize(size);
        for (std::size_t i = 0; i < places.size(); ++i) elements_[places[i]] = taken[i];
        if (!places.empty()) places_[bodyId] = std::move(places);
    }

    // Enters the elements appended after the vector had the given size.
    void appendedFrom(std::size_t size) {
        for (std::size_t i = size; i < elements_.size(); ++i)
            if (elements_[i]) places_[elements_[i]->bodyId].push_back(i);
    }

    // The operation has taken elements out for good: the vector is closed
    // up when the index goes.
    void closeUpAtEnd() { closeUp_ = true; }

private:
    std::vector<T*>& elements_;
    std::unordered_map<int, std::vector<std::size_t>> places_;  // ascending, by body id
    bool closeUp_ = false;
};
