// The one way values are set, for every front end: checked against the settings catalogue by one
// rule, applied in one controller call, answered with what was applied and what was refused and
// why, and announced to the front ends that subscribed.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ISensorController.h"

class SettingsCatalogue;

struct Refusal {
    KeyVal pair;
    std::string reason; // "brightness (34) takes 0..100, not 999"
};

struct ApplyResult {
    std::vector<KeyVal> applied;
    std::vector<Refusal> refused;
    // setParameters' answer (the failed key, negated); SNS_SUCCESS when it was not called.
    int result = SNS_SUCCESS;

    bool succeeded() const { return refused.empty() && result == SNS_SUCCESS; }
};

class SettingsService {
public:
    // Told of the values a controller took, on the thread that set them.
    using Observer = std::function<void(ISensorController& sensor, const std::vector<KeyVal>& applied)>;

    // Ends its observer's calls when it goes.
    class Subscription {
    public:
        Subscription(SettingsService& service, uint64_t id) : m_pService(&service), m_nId(id) {}
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        Subscription& operator=(Subscription&&) = delete;

    private:
        SettingsService* m_pService;
        uint64_t m_nId;
    };

    explicit SettingsService(SettingsCatalogue& catalogue);
    SettingsService(const SettingsService&) = delete;
    SettingsService& operator=(const SettingsService&) = delete;

    SettingsCatalogue& catalogue() { return m_catalogue; }

    // What apply would refuse before calling the controller, every bad pair with its reason: a key
    // the key-command table lacks, and (unless forced) a value the controller's settings document
    // does not allow. A setting whose document names no range takes any value: the processor
    // refuses what it cannot take, and the result says so.
    std::vector<Refusal> check(ISensorController& sensor, const std::vector<KeyVal>& pairs, bool force);
    // Nothing is applied when a pair is refused; otherwise all pairs go in one setParameters call.
    // When the controller refuses one, the pairs before it stay applied and the rest are refused.
    ApplyResult apply(ISensorController& sensor, const std::vector<KeyVal>& pairs, bool force);

    [[nodiscard]] Subscription subscribe(Observer observer);

private:
    struct Subscriber {
        uint64_t id;
        Observer observer;
    };

    void unsubscribe(uint64_t id);
    void announce(ISensorController& sensor, const std::vector<KeyVal>& applied);

    SettingsCatalogue& m_catalogue;
    std::recursive_mutex m_mutex;
    uint64_t m_nNextId = 0;
    std::vector<Subscriber> m_subscribers;
};
