// Interim Tidal client: the music-sources issue completes the search.
#include "engine/tidal/tidal_client.hpp"

namespace wavelark {

std::shared_ptr<TidalClient> make_tidal_client(const JobEnv& env) {
    auto tidal = std::make_shared<TidalClient>();
    tidal->client_token = env.settings->tidal_client_token;
    tidal->country_code = "US";
    HttpClientConfig config;
    config.user_agent = "TIDAL_ANDROID/1039 okhttp/4.9.3";
    config.timeout = std::chrono::seconds(10);
    config.cancel = env.cancel;
    tidal->client = std::make_unique<HttpClient>(config);
    *tidal->audio_quality.write() = "HI_RES_LOSSLESS";
    tidal->api_base = env.settings->tidal_api_base;
    tidal->image_base = env.settings->tidal_image_base;
    return tidal;
}

void search_tidal(std::string, std::shared_ptr<TidalClient>, AppSender) {}

}  // namespace wavelark
