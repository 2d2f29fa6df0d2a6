#pragma once
// The persistent local key-value store of strings, integers and floats. Each key holds one
// value of one type; reading it as another type gives nothing, as a typed prefs store does.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Platform {

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void SetInt(const std::string& key, int32_t value) = 0;
    virtual void SetFloat(const std::string& key, float value) = 0;

    virtual std::optional<std::string> GetString(const std::string& key) = 0;
    virtual std::optional<int32_t> GetInt(const std::string& key) = 0;
    virtual std::optional<float> GetFloat(const std::string& key) = 0;

    virtual bool HasKey(const std::string& key) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    virtual void DeleteAll() = 0;
};

// A store that lives in memory only: for tests and as the fallback when no data folder is set.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    void SetString(const std::string& key, const std::string& value) override { _values[key] = value; }
    void SetInt(const std::string& key, int32_t value) override { _values[key] = value; }
    void SetFloat(const std::string& key, float value) override { _values[key] = value; }

    std::optional<std::string> GetString(const std::string& key) override { return Get<std::string>(key); }
    std::optional<int32_t> GetInt(const std::string& key) override { return Get<int32_t>(key); }
    std::optional<float> GetFloat(const std::string& key) override { return Get<float>(key); }

    bool HasKey(const std::string& key) override { return _values.count(key) != 0; }
    void DeleteKey(const std::string& key) override { _values.erase(key); }
    void DeleteAll() override { _values.clear(); }

private:
    template <class T>
    std::optional<T> Get(const std::string& key) {
        auto it = _values.find(key);
        if (it == _values.end()) return std::nullopt;
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return std::nullopt;
    }

    std::map<std::string, std::variant<std::string, int32_t, float>> _values;
};

}  // namespace Platform
