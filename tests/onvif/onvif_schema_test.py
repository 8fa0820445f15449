#!/usr/bin/env python3
"""Every ONVIF operation of tarvix-host serve driven through a client built from ONVIF's own WSDLs
(zeep, with its default PasswordDigest token), and every answer and fault validated against the
published schemas (xmlschema). The schemas are the project's copies in tests/onvif/schemas; a
remote location they name is read from its local copy, and any other is refused: nothing is
fetched from the network."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

SKIP = 77
try:
    import xmlschema
    import xmlschema.resources
    from xmlschema.extras.wsdl import Wsdl11Document
    import zeep
    import zeep.exceptions
    import zeep.plugins
    import zeep.transports
    import zeep.wsse.username
except ImportError as missing:
    print('SKIPPED: python3-zeep and python3-xmlschema are needed (scripts/install-deps.sh web):', missing)
    sys.exit(SKIP)

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMAS = os.path.join(HERE, 'schemas')
EXT = os.path.join(SCHEMAS, 'ext')
# The remote locations the WSDLs and schemas import, and their copies here.
LOCAL_COPIES = {
    'http://docs.oasis-open.org/wsn/bw-2.wsdl': 'bw-2.wsdl',
    'http://docs.oasis-open.org/wsrf/rw-2.wsdl': 'rw-2.wsdl',
    'http://docs.oasis-open.org/wsn/b-2.xsd': 'b-2.xsd',
    'http://docs.oasis-open.org/wsn/t-1.xsd': 't-1.xsd',
    'http://www.w3.org/2005/08/addressing/ws-addr.xsd': 'ws-addr.xsd',
    'https://www.w3.org/2005/05/xmlmime': 'xmlmime',
    'https://www.w3.org/2003/05/soap-envelope': 'soap12-envelope.xsd',
    'http://www.w3.org/2003/05/soap-envelope': 'soap12-envelope.xsd',
    'http://schemas.xmlsoap.org/soap/envelope/': 'envelope',
    'https://www.w3.org/2004/08/xop/include': 'include',
    'http://www.w3.org/2001/xml.xsd': 'xml.xsd',
    'http://www.w3.org/2009/01/xml.xsd': 'xml.xsd',
    'http://schemas.xmlsoap.org/ws/2004/08/addressing': 'addressing',
}
WSDLS = {
    'device': ('ver10/device/wsdl/devicemgmt.wsdl', '{http://www.onvif.org/ver10/device/wsdl}DeviceBinding'),
    'media': ('ver10/media/wsdl/media.wsdl', '{http://www.onvif.org/ver10/media/wsdl}MediaBinding'),
    'imaging': ('ver20/imaging/wsdl/imaging.wsdl', '{http://www.onvif.org/ver20/imaging/wsdl}ImagingBinding'),
    'events': ('ver10/events/wsdl/event.wsdl', '{http://www.onvif.org/ver10/events/wsdl}EventBinding'),
}
PATHS = {'device': 'device_service', 'media': 'media_service', 'imaging': 'imaging_service', 'events': 'event_service'}
USER = 'schema'
PASSWORD = 'schema-password'
SOAP_ENV = '{http://www.w3.org/2003/05/soap-envelope}'
WSNT_NS = 'http://docs.oasis-open.org/wsn/b-2'
WSNT = '{' + WSNT_NS + '}'
CONCRETE_SET = 'http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet'
SIMPLE = 'http://docs.oasis-open.org/wsn/t-1/TopicExpression/Simple'
TOPIC_NAMESPACES = {'tns1': 'http://www.onvif.org/ver10/topics', 'tx': 'urn:tarvix:events'}
START_TIMEOUT_S = 60


def local_url(url):
    """The file URL of a location's copy; a remote location without one is refused."""
    for form in (url, url.replace('https://', 'http://', 1), url.replace('http://', 'https://', 1)):
        if form in LOCAL_COPIES:
            return 'file://' + os.path.join(EXT, LOCAL_COPIES[form])
    # A relative location inside a copied file resolves against its remote location.
    base, name = url.rsplit('/', 1) if '/' in url else ('', url)
    if any(known.rsplit('/', 1)[0] == base for known in LOCAL_COPIES) and os.path.isfile(os.path.join(EXT, name)):
        return 'file://' + os.path.join(EXT, name)
    if url.startswith(('http://', 'https://')):
        raise RuntimeError('no local copy of ' + url + '; nothing is fetched')
    return url


_urlopen = urllib.request.urlopen
xmlschema.resources.urlopen = lambda url, *a, **k: _urlopen(local_url(url if isinstance(url, str) else url.full_url), *a, **k)


class LocalTransport(zeep.transports.Transport):
    def load(self, url):
        path = local_url(url)
        with open(path[len('file://'):] if path.startswith('file://') else path, 'rb') as source:
            return source.read()


def wsdl_path(name):
    return os.path.join(SCHEMAS, 'wsdl', WSDLS[name][0])


def start_server(program, root):
    server = subprocess.Popen([program, '--root', root, 'serve', '--port', '0', '--onvif-user', USER + ':' + PASSWORD,
                               '--discovery-port', '0', '--rtsp-port', '0'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    port = None
    # The address first, then the discovery port.
    for line in server.stdout:
        found = re.search(r'serve: http://127\.0\.0\.1:(\d+)/', line)
        port = int(found.group(1)) if found else port
        found = re.search(r'serve: discovery on UDP port (\d+)', line)
        if found and port:
            return server, port, int(found.group(1))
    raise RuntimeError('serve printed no URL: ' + server.stderr.read())


class Checker:
    def __init__(self, port):
        self.port = port
        self.history = zeep.plugins.HistoryPlugin()
        self.transport = LocalTransport()
        # As XSD 1.1: ONVIF's own types break XSD 1.0's unique particle rule beside wildcards (the
        # device service's tds:Password before an Extension), which XSD 1.1 allows.
        self.schemas = {name: Wsdl11Document(wsdl_path(name), cls=xmlschema.XMLSchema11).schema for name in WSDLS}
        self.envelope = xmlschema.XMLSchema10(os.path.join(EXT, 'soap12-envelope.xsd'))
        self.clients = {name: zeep.Client(wsdl_path(name), transport=self.transport, plugins=[self.history],
                                          wsse=zeep.wsse.username.UsernameToken(USER, PASSWORD, use_digest=True))
                        for name in WSDLS}
        self.failures = []
        self.calls = 0

    def service(self, name, address=None):
        address = address or 'http://127.0.0.1:%d/onvif/%s' % (self.port, PATHS[name])
        return self.clients[name].create_service(WSDLS[name][1], address)

    def validate(self, label, schema, element):
        errors = list(schema.iter_errors(element))
        if errors:
            self.failures.append('%s: %s' % (label, errors[0]))

    def call(self, name, operation, fault=None, service=None, **args):
        """Calls the operation; checks the answer (or the fault with its subcodes) against the schemas."""
        self.calls += 1
        label = name + ' ' + operation
        target = service or self.service(name)
        result = None
        try:
            result = getattr(target, operation)(**args)
            if fault:
                self.failures.append(label + ': answered where ' + fault + ' was due')
        except zeep.exceptions.Fault as raised:
            if not fault:
                self.failures.append(label + ': fault ' + str(raised.message))
        body = self.history.last_received['envelope'].find(SOAP_ENV + 'Body')
        answer = body[0]
        if answer.tag == SOAP_ENV + 'Fault':
            self.validate(label + ' (fault)', self.envelope, answer)
            codes = [value.text for value in answer.iter(SOAP_ENV + 'Value')]
            if fault and fault not in codes:
                self.failures.append(label + ': fault codes ' + ' '.join(codes) + ', not ' + fault)
            # A fault the WSDL declares comes as its element in the detail, valid by its schema.
            detail = answer.find(SOAP_ENV + 'Detail')
            for element in (detail if detail is not None else []):
                self.validate(label + ' (fault detail)', self.schemas[name], element)
            if fault and fault.startswith('wsnt:') and (detail is None or
                                                         [child.tag for child in detail] != [WSNT + fault[len('wsnt:'):]]):
                self.failures.append(label + ': no ' + fault + ' in the fault detail')
        else:
            self.validate(label, self.schemas[name], answer)
        return result


def device_and_media(check):
    for operation in ['GetSystemDateAndTime', 'GetDeviceInformation', 'GetScopes', 'GetServiceCapabilities',
                      'GetWsdlUrl', 'GetHostname', 'GetNetworkInterfaces', 'GetNTP', 'GetDNS']:
        check.call('device', operation)
    check.call('device', 'GetServices', IncludeCapability=True)
    check.call('device', 'GetServices', IncludeCapability=False)
    check.call('device', 'GetCapabilities', Category=['All'])
    check.call('device', 'GetCapabilities', Category=['Events'])
    check.call('device', 'GetCapabilities', Category=['PTZ'], fault='ter:NoSuchService')
    check.call('device', 'SystemReboot', fault='ter:ActionNotSupported')
    for operation in ['GetServiceCapabilities', 'GetProfiles', 'GetVideoSources', 'GetVideoSourceConfigurations',
                      'GetVideoEncoderConfigurations']:
        check.call('media', operation)
    check.call('media', 'GetProfile', ProfileToken='Profile_1')
    check.call('media', 'GetProfile', ProfileToken='Profile_9', fault='ter:NoProfile')
    check.call('media', 'GetVideoSourceConfiguration', ConfigurationToken='VideoSourceConfiguration_1')
    check.call('media', 'GetVideoSourceConfigurationOptions', ConfigurationToken='VideoSourceConfiguration_1')
    check.call('media', 'GetVideoEncoderConfiguration', ConfigurationToken='VideoEncoderConfiguration_1')
    check.call('media', 'GetVideoEncoderConfiguration', ConfigurationToken='none', fault='ter:NoConfig')
    check.call('media', 'GetVideoEncoderConfigurationOptions', ProfileToken='Profile_1')
    check.call('media', 'GetStreamUri', ProfileToken='Profile_1',
               StreamSetup={'Stream': 'RTP-Unicast', 'Transport': {'Protocol': 'RTSP'}})
    check.call('media', 'GetStreamUri', ProfileToken='Profile_1',
               StreamSetup={'Stream': 'RTP-Multicast', 'Transport': {'Protocol': 'UDP'}}, fault='ter:InvalidStreamSetup')
    check.call('media', 'GetSnapshotUri', ProfileToken='Profile_1')
    check.call('media', 'GetSnapshotUri', ProfileToken='Profile_9', fault='ter:NoProfile')


def imaging(check):
    source = {'VideoSourceToken': 'VideoSource_1'}
    for operation in ['GetImagingSettings', 'GetOptions', 'GetMoveOptions', 'GetStatus', 'GetPresets',
                      'GetCurrentPreset', 'Stop']:
        check.call('imaging', operation, **source)
    check.call('imaging', 'GetServiceCapabilities')
    check.call('imaging', 'SetImagingSettings', ImagingSettings={'Brightness': 60}, ForcePersistence=False, **source)
    check.call('imaging', 'SetImagingSettings', ImagingSettings={'Brightness': 100.4}, fault='ter:SettingsInvalid',
               **source)
    check.call('imaging', 'Move', Focus={'Relative': {'Distance': 2}}, **source)
    check.call('imaging', 'Move', Focus={'Relative': {'Distance': 1000}}, fault='ter:SettingsInvalid', **source)
    check.call('imaging', 'SetCurrentPreset', PresetToken='Scheme_1', **source)
    check.call('imaging', 'SetCurrentPreset', PresetToken='Scheme_99', fault='ter:NoImagingPreset', **source)
    check.call('imaging', 'GetImagingSettings', VideoSourceToken='VideoSource_9', fault='ter:NoSource')


def events(check):
    for operation in ['GetServiceCapabilities', 'GetEventProperties']:
        check.call('events', operation)
    created = check.call('events', 'CreatePullPointSubscription', InitialTerminationTime='PT60S')
    address = created.SubscriptionReference.Address._value_1
    client = check.clients['events']
    pull = client.create_service('{http://www.onvif.org/ver10/events/wsdl}PullPointSubscriptionBinding', address)
    manager = client.create_service('{http://www.onvif.org/ver10/events/wsdl}SubscriptionManagerBinding', address)
    pulled = check.call('events', 'PullMessages', service=pull, Timeout='PT1S', MessageLimit=10)
    if pulled is None or len(pulled.NotificationMessage) != 3:
        check.failures.append('events PullMessages: not the three initial messages')
    check.call('events', 'Renew', service=manager, TerminationTime='PT120S')
    check.call('events', 'Unsubscribe', service=manager)
    check.call('events', 'PullMessages', service=pull, Timeout='PT1S', MessageLimit=10, fault='ter:InvalidArgVal')
    filtered(check)


def topic_filter(dialect, text, tag=WSNT + 'TopicExpression'):
    from lxml import etree
    expression = etree.Element(tag, Dialect=dialect, nsmap=dict(TOPIC_NAMESPACES, wsnt=WSNT_NS))
    expression.text = text
    return {'_value_1': [expression]}


def filtered(check):
    """A pull point that takes two topics of three; the filters refused with their faults."""
    created = check.call('events', 'CreatePullPointSubscription', InitialTerminationTime='PT60S',
                         Filter=topic_filter(CONCRETE_SET, 'tns1:VideoSource/tx:DayNight|tns1:VideoSource/tx:ImagingPreset'))
    address = created.SubscriptionReference.Address._value_1
    client = check.clients['events']
    pull = client.create_service('{http://www.onvif.org/ver10/events/wsdl}PullPointSubscriptionBinding', address)
    pulled = check.call('events', 'PullMessages', service=pull, Timeout='PT0S', MessageLimit=10)
    topics = sorted(message.Topic._value_1 for message in (pulled.NotificationMessage if pulled else []))
    if topics != ['tns1:VideoSource/tx:DayNight', 'tns1:VideoSource/tx:ImagingPreset']:
        check.failures.append('events PullMessages of a filtered pull point: topics %s' % topics)
    manager = client.create_service('{http://www.onvif.org/ver10/events/wsdl}SubscriptionManagerBinding', address)
    check.call('events', 'Unsubscribe', service=manager)
    refused = [
        (topic_filter('http://docs.oasis-open.org/wsn/t-1/TopicExpression/Full', 'tns1:VideoSource/*'),
         'wsnt:TopicExpressionDialectUnknownFault'),
        (topic_filter(CONCRETE_SET, 'tns1:VideoSource/*'), 'wsnt:InvalidTopicExpressionFault'),
        (topic_filter(SIMPLE, 'tns1:VideoSource'), 'wsnt:TopicNotSupportedFault'),
        (topic_filter(CONCRETE_SET, 'true()', tag=WSNT + 'ProducerProperties'), 'wsnt:InvalidFilterFault'),
    ]
    for argument, fault in refused:
        check.call('events', 'CreatePullPointSubscription', Filter=argument, fault=fault)


PROBE = ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
         'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
         'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" xmlns:dn="http://www.onvif.org/ver10/network/wsdl">'
         '<s:Header><a:MessageID>urn:uuid:6f3c1c8e-8c1e-4a44-9c36-0d2b0c5f0a11</a:MessageID>'
         '<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>'
         '<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></s:Header>'
         '<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>')


def discovery(check, port):
    """A unicast Probe to loopback; the ProbeMatches and every header element (addressing, AppSequence) validated."""
    import socket
    from lxml import etree
    check.calls += 1
    schema = xmlschema.XMLSchema10(os.path.join(EXT, 'ws-discovery.xsd'))
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.settimeout(START_TIMEOUT_S)  # guards against a hang only
        probe.sendto(PROBE.encode(), ('127.0.0.1', port))
        answer = etree.fromstring(probe.recv(65536))
    body = answer.find(SOAP_ENV + 'Body')
    check.validate('discovery ProbeMatches', schema, body[0])
    header = answer.find(SOAP_ENV + 'Header')
    for element in header:
        check.validate('discovery ' + element.tag, schema, element)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--device-tree', required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix='tarvix-onvif-schema-')
    root = os.path.join(work, 'device')
    shutil.copytree(args.device_tree, root)
    server, port, discovery_port = start_server(args.program, root)
    try:
        check = Checker(port)
        device_and_media(check)
        imaging(check)
        events(check)
        discovery(check, discovery_port)
    finally:
        server.terminate()
        status = server.wait(timeout=START_TIMEOUT_S)
    shutil.rmtree(work, ignore_errors=True)
    for failure in check.failures:
        print('FAILED:', failure)
    print('onvif schema: %d calls, %d failures' % (check.calls, len(check.failures)))
    if status != 0:
        print('serve ended with', status)
    return 1 if check.failures or status != 0 else 0


if __name__ == '__main__':
    sys.exit(main())
