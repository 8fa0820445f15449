// The snapshot: the preview's JPEG of the current state, once the digest names a user.
#include "SnapshotRoute.h"

#include <ctime>

#include "FrameJpeg.h"
#include "HttpDigest.h"
#include "OnvifUsers.h"
#include "PreviewFrames.h"
#include "Replies.h"
#include "RequestChecks.h"

namespace onvif {

namespace {

// Serves the current preview frame as JPEG to a user proven by HTTP digest. snapshotReply checks
// the encoder, the method, the digest and then the channel before it asks for a frame. A refused
// digest is answered with a challenge whose nonce comes from the same shared set that later checks
// the client's answer.
constexpr char kJpegType[] = "image/jpeg";
constexpr char kRealm[] = "tarvix-onvif";
constexpr char kGet[] = "GET";
constexpr char kHead[] = "HEAD";

// One set of nonces for the whole server.
DigestNonces& nonces()
{
    static DigestNonces issued;
    return issued;
}

Reply challenge(bool stale)
{
    Reply reply = textReply(kUnauthorized, "the snapshot needs an ONVIF user (HTTP digest)");
    // Each challenge issues a fresh nonce. The stale mark tells a client that it may retry with
    // the new nonce without asking its user for the password again.
    reply.authenticate = digestChallenge(kRealm, nonces().issue(std::time(nullptr)), stale);
    return reply;
}

// The digest answers our realm for the path asked (the query is the client's to hash as it sent it).
DigestVerdict verdictOf(const HttpRequest& request)
{
    const std::optional<std::map<std::string, std::string>> fields = digestFields(request.header("Authorization"));
    // Each field is counted before at() reads it, since at() throws on a missing key. The uri is
    // compared without its query: "/onvif/snapshot.jpg?channel=1" is cut to "/onvif/snapshot.jpg",
    // and one without "?" is compared whole.
    if (!fields || fields->count("realm") == 0 || fields->at("realm") != kRealm || fields->count("uri") == 0 ||
        fields->at("uri").substr(0, fields->at("uri").find('?')) != request.path || fields->count("username") == 0)
        return DigestVerdict::Refused;
    // The method is part of what a digest hashes, so the request's own is passed: a digest made
    // for GET does not fit HEAD.
    return nonces().check(*fields, request.method, passwordOf(fields->at("username")), std::time(nullptr));
}

} // namespace

bool snapshotBuilt() { return jpegEncoderBuilt(); }

Reply snapshotReply(const ServedCamera& camera, const HttpRequest& request)
{
    if (!snapshotBuilt())
        return textReply(kNotFound, "this program makes no JPEG snapshot");
    if (request.method != kGet && request.method != kHead) {
        Reply reply = textReply(kWrongMethod, "the snapshot takes GET");
        reply.allow = kGet;
        return reply;
    }
    const DigestVerdict verdict = verdictOf(request);
    if (verdict != DigestVerdict::Accepted)
        return challenge(verdict == DigestVerdict::Stale);
    // A request that names no channel gets the served one; only a different value is refused.
    if (request.hasParam("channel") && request.param("channel") != kSnapshotChannel)
        return textReply(kBadRequest, "the snapshot's channel is " + std::string(kSnapshotChannel) + ", not \"" +
                                          printable(request.param("channel")) + "\"");
    const std::shared_ptr<const EncodedFrame> frame =
        previewFrames().frame(camera.camera, camera.processorChannel, FrameFormat::Jpeg);
    if (!frame || frame->bytes.empty())
        return textReply(kFailed, "the frame could not be encoded");
    return Reply{kOk, kJpegType, frame->bytes, ""};
}

} // namespace onvif
