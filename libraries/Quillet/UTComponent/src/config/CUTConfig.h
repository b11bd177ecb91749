#pragma once

#include <map>
#include <optional>
#include <string>

#include "CUTObject.h"

// A store of named settings: an in-memory map from key to value.
class CUTConfig : public CUTObject {
public:
    ~CUTConfig() override;

    // Reads the backing file into the map.
    virtual void Load() = 0;
    // The value of the key, or nothing. reload: read the file again first.
    // Returned by value: the map may change on another thread meanwhile.
    virtual std::optional<std::u16string> Get(const std::u16string& key, bool reload) = 0;
    // saveNow false: the change is kept for the next save.
    virtual void Set(const std::u16string& key, const std::u16string& text, bool saveNow) = 0;

protected:
    CUTConfig();
    std::map<std::u16string, std::u16string> mValues;
};
