#include "engine/tidal/tidal_client.hpp"

#include "engine/tidal/tidal_search.hpp"

namespace wavelark {

std::shared_ptr<TidalClient> make_tidal_client(const TidalSettings& settings, const JobEnv& env) {
    auto tidal = std::make_shared<TidalClient>();
    tidal->client_token = settings.client_token;
    tidal->country_code = "US";
    tidal->client = std::make_unique<HttpClient>(http_client_config(settings.http, env.cancel));
    tidal->audio_quality = "HI_RES_LOSSLESS";
    tidal->api_base = settings.api_base;
    tidal->image_base = settings.image_base;
    return tidal;
}

void set_tidal_token_header(HttpRequest& request, const std::string& token) {
    request.headers.emplace_back("x-tidal-token", token);
}

Result<std::vector<Track>> fetch_tidal_search(const TidalClient& tidal, std::string_view query) {
    HttpRequest request;
    request.url = tidal_search_url(tidal.api_base, query, tidal.country_code);
    set_tidal_token_header(request, tidal.client_token);
    auto response = tidal.client->send(request);
    if (!response) return std::unexpected(response.error());
    if (response->status < 200 || response->status > 299) {
        return fail(ErrorKind::Network, "Tidal API search failed: HTTP " + http_status_text(response->status));
    }
    return parse_search_response(response->body, tidal.image_base);
}

void search_tidal(std::string query, std::shared_ptr<TidalClient> tidal, Sink<SearchResults> sink) {
    // Every failure ends the job quietly: the search status text simply stays on screen.
    auto tracks = fetch_tidal_search(*tidal, query);
    if (!tracks) return;
    sink.send(SearchResults{std::move(*tracks)});  // a gone receiver drops the result
}

}  // namespace wavelark
