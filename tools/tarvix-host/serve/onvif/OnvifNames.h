// The XML namespaces of SOAP 1.2, WS-Security and the ONVIF services, and the prefixes our replies use.
#pragma once

namespace onvif {

constexpr char kSoapEnvelope[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kSoap11Envelope[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kSecurity[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr char kUtility[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr char kPasswordDigest[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr char kDeviceNs[] = "http://www.onvif.org/ver10/device/wsdl";
constexpr char kMediaNs[] = "http://www.onvif.org/ver10/media/wsdl";
constexpr char kImagingNs[] = "http://www.onvif.org/ver20/imaging/wsdl";
constexpr char kEventsNs[] = "http://www.onvif.org/ver10/events/wsdl";
constexpr char kSchemaNs[] = "http://www.onvif.org/ver10/schema";
constexpr char kErrorNs[] = "http://www.onvif.org/ver10/error";
constexpr char kNotificationNs[] = "http://docs.oasis-open.org/wsn/b-2";
constexpr char kBaseFaultsNs[] = "http://docs.oasis-open.org/wsrf/bf-2";
// The events' topics: ONVIF's root topics, and the camera's own below tns1:VideoSource.
constexpr char kTopicsNs[] = "http://www.onvif.org/ver10/topics";
constexpr char kOwnTopicsNs[] = "urn:tarvix:events";

} // namespace onvif
