// An element type for container tests that counts how it is made, copied,
// assigned and destroyed, so a test can tell which of them a container used.
#pragma once

struct Tracked {
    int value = 0;

    struct Counts {
        int constructions = 0;  // made from nothing or from a value
        int copies = 0;
        int assignments = 0;
        int destructions = 0;
        [[nodiscard]] int alive() const { return constructions + copies - destructions; }
    };
    static Counts& counts() {
        static Counts all;
        return all;
    }
    static void reset() { counts() = Counts{}; }

    Tracked() { ++counts().constructions; }
    explicit Tracked(int v) : value(v) { ++counts().constructions; }
    Tracked(const Tracked& other) : value(other.value) { ++counts().copies; }
    Tracked& operator=(const Tracked& other) {
        value = other.value;
        ++counts().assignments;
        return *this;
    }
    ~Tracked() {
        ++counts().destructions;
        value = -1;
    }
    bool operator==(const Tracked& other) const { return value == other.value; }
};
