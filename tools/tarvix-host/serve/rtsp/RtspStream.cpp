// The RTSP server on gst-rtsp-server. One shared media for every client of the mount, made when
// the first one asks and ended when the last leaves, so frames are only made for a watcher.
// RTP goes interleaved in the RTSP connection only: unicast UDP would bind ports beyond the
// address serve was given.
#include "RtspStream.h"

#include <gst/rtsp-server/rtsp-server.h>
#include <mutex>
#include <thread>

#include "FrameFeeder.h"
#include "SimCamera.h"
#include "StreamAuth.h"

namespace rtsp {

namespace {

constexpr char kSourceName[] = "frames";
constexpr char kEncoderName[] = "encoder";
constexpr char kFeederKey[] = "tarvix-feeder";
constexpr char kRole[] = "onvif-user";
constexpr char kRealm[] = "Tarvix";

// x264 at its fastest preset without look-ahead or B-frames: a frame leaves the encoder as it
// comes in, at the least CPU (its streams are Constrained Baseline, as ONVIF reports). One
// thread: a frame of this size takes it well under a millisecond, and waking a thread per slice
// cost more than the slices saved (half the encoder's CPU on an unchanged frame). One key frame
// a second (the encoder's key-int-max is set to the rate), with the parameter sets before each,
// so a player that joins shows a picture within a second. No access unit delimiters: RTP marks
// a frame's end itself, and each delimiter was a packet of its own, half the stream's sends.
// The source gives I420 already (FrameFeeder).
std::string launchLine()
{
    return std::string("( appsrc name=") + kSourceName + " ! x264enc name=" + kEncoderName +
           " tune=zerolatency speed-preset=ultrafast threads=1 aud=false bitrate=" + std::to_string(kBitrateKbps) +
           " ! rtph264pay name=pay0 pt=96 config-interval=-1 )";
}

bool initialised(std::string& problem)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = std::string("GStreamer did not start: ") + (error ? error->message : "unknown");
            g_clear_error(&error);
        }
    });
    problem = failure;
    return failure.empty();
}

} // namespace

struct LiveStream::Server {
    const SimCamera& camera;
    int processorChannel;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GstRTSPServer* rtsp = gst_rtsp_server_new();
    GSource* source = nullptr;
    std::thread thread;

    Server(const SimCamera& cameraServed, int channel) : camera(cameraServed), processorChannel(channel) {}
    ~Server();

    bool listen(const StreamSettings& settings, std::string& problem);
    void mount();
    void allow(StreamUsers users);

    static void onConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self);
    static void onNeedData(GstAppSrc* source, guint, gpointer feeder);
    static void deleteFeeder(gpointer feeder);
    static GstRTSPFilterResult closeClient(GstRTSPServer*, GstRTSPClient*, gpointer);
    static gboolean quit(gpointer self);
};

bool LiveStream::Server::listen(const StreamSettings& settings, std::string& problem)
{
    gst_rtsp_server_set_address(rtsp, settings.address.c_str());
    gst_rtsp_server_set_service(rtsp, std::to_string(settings.port).c_str());
    GError* error = nullptr;
    source = gst_rtsp_server_create_source(rtsp, nullptr, &error);
    if (source == nullptr) {
        problem = error ? error->message : "the server socket cannot be made";
        g_clear_error(&error);
        return false;
    }
    g_source_attach(source, context);
    // Clients and their media run on this loop too, so the stop closes them all in one place.
    GstRTSPThreadPool* pool = gst_rtsp_server_get_thread_pool(rtsp);
    gst_rtsp_thread_pool_set_max_threads(pool, 0);
    g_object_unref(pool);
    return true;
}

// Digest only: a password never crosses the wire. Without users no request gets a token.
void LiveStream::Server::allow(StreamUsers users)
{
    GstRTSPAuth* auth = newStreamAuth(std::move(users), kRealm, kRole);
    gst_rtsp_server_set_auth(rtsp, auth);
    g_object_unref(auth);
}

void LiveStream::Server::mount()
{
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launchLine().c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
    gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onConfigure), this);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(rtsp);
    gst_rtsp_mount_points_add_factory(mounts, kStreamPath, factory);
    g_object_unref(mounts);
}

// Each media gets its feeder, which lives as long as the media; the caps and the key frame interval
// keep the rate of that moment.
void LiveStream::Server::onConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self)
{
    const Server& server = *static_cast<const Server*>(self);
    const int rate = frameRateOf(server.camera);
    auto* feeder = new FrameFeeder(server.camera, server.processorChannel, rate);
    g_object_set_data_full(G_OBJECT(media), kFeederKey, feeder, deleteFeeder);
    GstElement* pipeline = gst_rtsp_media_get_element(media);
    GstElement* encoder = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), kEncoderName);
    g_object_set(encoder, "key-int-max", static_cast<guint>(rate), nullptr);
    GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), kSourceName);
    GstCaps* caps = feeder->caps();
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, nullptr);
    gst_caps_unref(caps);
    // Called straight from the source's thread, not through a signal's marshalling each frame.
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = onNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, feeder, nullptr);
    gst_object_unref(source);
    gst_object_unref(encoder);
    gst_object_unref(pipeline);
}

void LiveStream::Server::onNeedData(GstAppSrc* source, guint, gpointer feeder)
{
    static_cast<FrameFeeder*>(feeder)->feed(source);
}

void LiveStream::Server::deleteFeeder(gpointer feeder) { delete static_cast<FrameFeeder*>(feeder); }

GstRTSPFilterResult LiveStream::Server::closeClient(GstRTSPServer*, GstRTSPClient*, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

// In the loop's own thread: the clients go first, so that their media end with them.
gboolean LiveStream::Server::quit(gpointer self)
{
    Server& server = *static_cast<Server*>(self);
    gst_rtsp_server_client_filter(server.rtsp, closeClient, nullptr);
    g_main_loop_quit(server.loop);
    return G_SOURCE_REMOVE;
}

LiveStream::Server::~Server()
{
    if (thread.joinable()) {
        g_main_context_invoke(context, quit, this);
        thread.join();
    }
    if (source != nullptr) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    g_object_unref(rtsp);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

bool streamBuilt() { return true; }

LiveStream::LiveStream(const SimCamera& camera, const StreamSettings& settings)
{
    if (!initialised(m_problem))
        return;
    auto server = std::make_unique<Server>(camera, settings.processorChannel);
    server->allow(settings.users);
    server->mount();
    if (!server->listen(settings, m_problem))
        return;
    GMainLoop* loop = server->loop;
    server->thread = std::thread([loop] { g_main_loop_run(loop); });
    m_server = std::move(server);
}

LiveStream::~LiveStream() = default;

bool LiveStream::valid() const { return m_server != nullptr; }

int LiveStream::port() const { return m_server ? gst_rtsp_server_get_bound_port(m_server->rtsp) : 0; }

const std::string& LiveStream::problem() const { return m_problem; }

} // namespace rtsp
