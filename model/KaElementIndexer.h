// Element indexers: where a polygon or textured polygon stands in the model's
// vector of its kind. The model's removal of one polygon asks the indexer for
// the position and tells it of every move it makes, so a caller that removes
// many polygons in a row can keep a map instead of searching the vector for
// each one. Instanced for KaPolygon and KaTexturedPolygon.
#pragma once

#include <functional>
#include <map>
#include <vector>

template <class T>
class KaElementIndexer {
public:
    virtual ~KaElementIndexer() = default;

    // The element's position in the model's vector; -1 when the indexer has
    // no position for it.
    [[nodiscard]] virtual int indexOf(const T* element) const = 0;
    // Forgets the element.
    virtual void remove(const T* element) = 0;
    // Records that the element now stands at index.
    virtual void setIndex(const T* element, int index) = 0;

protected:
    KaElementIndexer() = default;
    KaElementIndexer(const KaElementIndexer&) = default;
    KaElementIndexer& operator=(const KaElementIndexer&) = default;
};

// The vector itself is the index: every lookup is a linear search, and there
// is nothing to keep up to date. The vector must outlive the indexer.
template <class T>
class KaElementSearchIndexer : public KaElementIndexer<T> {
public:
    explicit KaElementSearchIndexer(const std::vector<T*>& modelElements) : elements(&modelElements) {}

    // The first position that holds the element; -1 when none does.
    [[nodiscard]] int indexOf(const T* element) const override {
        const int n = static_cast<int>(elements->size());
        for (int i = 0; i < n; ++i)
            if ((*elements)[static_cast<std::size_t>(i)] == element) return i;
        return -1;
    }
    void remove(const T*) override {}
    void setIndex(const T*, int) override {}

private:
    const std::vector<T*>* elements;  // not owned
};

// An ordered map from element address to position, one entry per element.
// The user fills it once by calling setIndex for every position of the
// model's vector from 0 upwards (an element that stands twice keeps its later
// position); it then stays valid while every change of that vector goes
// through the model's removal with this indexer.
template <class T>
class KaElementMapIndexer : public KaElementIndexer<T> {
public:
    KaElementMapIndexer() = default;

    [[nodiscard]] int indexOf(const T* element) const override {
        auto found = positions.find(element);
        return found == positions.end() ? -1 : found->second;
    }
    void remove(const T* element) override { positions.erase(element); }
    void setIndex(const T* element, int index) override { positions[element] = index; }

    // The number of elements with a position.
    [[nodiscard]] int size() const { return static_cast<int>(positions.size()); }

private:
    std::map<const T*, int, std::less<const T*>> positions;
};
