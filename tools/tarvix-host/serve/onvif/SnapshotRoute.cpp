// The snapshot: the preview's JPEG of the current state, once the digest names a user.
#include "SnapshotRoute.h"

#include <ctime>

#include "FrameJpeg.h"
#include "HttpDigest.h"
#include "OnvifUsers.h"
#include "PreviewFrames.h"
#include "RequestChecks.h"

namespace onvif {

namespace {

constexpr char kJpegType[] = "image/jpeg";
constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr char kRealm[] = "tarvix-onvif";
constexpr char kGet[] = "GET";
constexpr char kHead[] = "HEAD";
constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kNotFound = 404;
constexpr int kWrongMethod = 405;
constexpr int kFailed = 500;

// One set of nonces for the whole server.
DigestNonces& nonces()
{
    static DigestNonces issued;
    return issued;
}

Reply text(int status, const std::string& message) { return Reply{status, kTextType, message + "\n", ""}; }

Reply challenge(bool stale)
{
    Reply reply = text(kUnauthorized, "the snapshot needs an ONVIF user (HTTP digest)");
    reply.authenticate = digestChallenge(kRealm, nonces().issue(std::time(nullptr)), stale);
    return reply;
}

// The digest answers our realm for the path asked (the query is the client's to hash as it sent it).
DigestVerdict verdictOf(const HttpRequest& request)
{
    const std::optional<std::map<std::string, std::string>> fields = digestFields(request.header("Authorization"));
    if (!fields || fields->count("realm") == 0 || fields->at("realm") != kRealm || fields->count("uri") == 0 ||
        fields->at("uri").substr(0, fields->at("uri").find('?')) != request.path || fields->count("username") == 0)
        return DigestVerdict::Refused;
    return nonces().check(*fields, request.method, passwordOf(fields->at("username")), std::time(nullptr));
}

} // namespace

bool snapshotBuilt() { return jpegEncoderBuilt(); }

Reply snapshotReply(const ServedCamera& camera, const HttpRequest& request)
{
    if (!snapshotBuilt())
        return text(kNotFound, "this program makes no JPEG snapshot");
    if (request.method != kGet && request.method != kHead) {
        Reply reply = text(kWrongMethod, "the snapshot takes GET");
        reply.allow = kGet;
        return reply;
    }
    const DigestVerdict verdict = verdictOf(request);
    if (verdict != DigestVerdict::Accepted)
        return challenge(verdict == DigestVerdict::Stale);
    if (request.hasParam("channel") && request.param("channel") != kSnapshotChannel)
        return text(kBadRequest, "the snapshot's channel is " + std::string(kSnapshotChannel) + ", not \"" +
                                     printable(request.param("channel")) + "\"");
    const std::shared_ptr<const EncodedFrame> frame =
        previewFrames().frame(camera.camera, camera.processorChannel, FrameFormat::Jpeg);
    if (!frame || frame->bytes.empty())
        return text(kFailed, "the frame could not be encoded");
    return Reply{kOk, kJpegType, frame->bytes, ""};
}

} // namespace onvif
