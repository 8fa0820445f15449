// A subclass of GstRTSPAuth whose authenticate first replaces the digest table with the users
// read now. Clients run on the server's one loop thread, so no request sees the table half made.
#include "StreamAuth.h"

#include <memory>

namespace rtsp {

namespace {

constexpr char kUsersKey[] = "tarvix-users";

// What the authentication keeps beside GStreamer's table: where the users come from, and the
// names now in the table, to be taken out when the users change.
struct HeldUsers {
    StreamUsers users;
    std::string role;
    std::vector<std::string> granted;
};

void refresh(GstRTSPAuth* auth, HeldUsers& held)
{
    for (const std::string& name : held.granted)
        gst_rtsp_auth_remove_digest(auth, name.c_str());
    held.granted.clear();
    GstRTSPToken* token =
        gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, held.role.c_str(), nullptr);
    for (const StreamUser& user : held.users()) {
        gst_rtsp_auth_add_digest(auth, user.name.c_str(), user.password.c_str(), token);
        held.granted.push_back(user.name);
    }
    gst_rtsp_token_unref(token);
}

void deleteHeld(gpointer held) { delete static_cast<HeldUsers*>(held); }

} // namespace

} // namespace rtsp

extern "C" {

struct TarvixStreamAuth {
    GstRTSPAuth parent;
};

struct TarvixStreamAuthClass {
    GstRTSPAuthClass parent_class;
};

G_DEFINE_TYPE(TarvixStreamAuth, tarvix_stream_auth, GST_TYPE_RTSP_AUTH)

static gboolean tarvix_stream_auth_authenticate(GstRTSPAuth* auth, GstRTSPContext* ctx)
{
    auto* held = static_cast<rtsp::HeldUsers*>(g_object_get_data(G_OBJECT(auth), rtsp::kUsersKey));
    if (held != nullptr)
        rtsp::refresh(auth, *held);
    return GST_RTSP_AUTH_CLASS(tarvix_stream_auth_parent_class)->authenticate(auth, ctx);
}

static void tarvix_stream_auth_class_init(TarvixStreamAuthClass* klass)
{
    GST_RTSP_AUTH_CLASS(klass)->authenticate = tarvix_stream_auth_authenticate;
}

static void tarvix_stream_auth_init(TarvixStreamAuth*) {}

} // extern "C"

namespace rtsp {

GstRTSPAuth* newStreamAuth(StreamUsers users, const char* realm, const char* role)
{
    GstRTSPAuth* auth = GST_RTSP_AUTH(g_object_new(tarvix_stream_auth_get_type(), nullptr));
    gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
    gst_rtsp_auth_set_realm(auth, realm);
    g_object_set_data_full(G_OBJECT(auth), kUsersKey, new HeldUsers{std::move(users), role, {}}, deleteHeld);
    return auth;
}

} // namespace rtsp
