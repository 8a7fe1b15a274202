// The MQTT panel: broker, topic, quality of service, retain flag, the
// credentials and the message template. The password itself is kept in the
// operating system's credential store; the settings hold it empty.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState } from 'react';
import { native } from '../../host/commands';
import { useStore } from '../../document/store-context';
import type { ConfigurationStore } from '../../document/settings/store';
import { Select, SettingsRow, Switch } from '../../view/settings-form';
import { mqttPasswordSaver } from './mqtt-password';
import { TextInput } from './TextInput';

type Loose = Record<string, unknown>;
const record = (value: unknown): Loose => (value !== null && typeof value === 'object' ? (value as Loose) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

const QOS_ITEMS = [
  { label: 'QoS 0', value: 0 },
  { label: 'QoS 1', value: 1 },
  { label: 'QoS 2', value: 2 },
] as const;

const VARIABLES: [string, string][] = [
  ['${image_base64}', ' - Base64 encoded PNG image'],
  ['${paper_width_mm}', ' - Paper width in millimeters'],
  ['${paper_height_mm}', ' - Paper height in millimeters'],
  ['${timestamp}', ' - Current timestamp in milliseconds'],
];

function currentAuth(configuration: ConfigurationStore): { username: string; password: string } | undefined {
  const auth = record(configuration.get('printing').mqtt).auth;
  if (auth === null || typeof auth !== 'object') return undefined;
  return { username: text((auth as Loose).username), password: text((auth as Loose).password) };
}

/** The record with only its two fields, the password emptied (the store holds it). */
function writeBlankPassword(configuration: ConfigurationStore): void {
  runInAction(() => {
    const auth = currentAuth(configuration);
    configuration.updatePrintingMqtt({ auth: { username: auth?.username ?? '', password: '' } });
  });
}

function savePassword(configuration: ConfigurationStore, password: string): void {
  mqttPasswordSaver.push(password).then(
    () => writeBlankPassword(configuration),
    (error: unknown) => console.error('Failed to save MQTT password:', error),
  );
}

export const MqttSettings = observer(function MqttSettings() {
  const { configuration } = useStore();
  const mqtt = record(configuration.get('printing').mqtt);
  const [password, setPassword] = useState('');
  const typed = useRef(false);
  const update = (change: Loose) => runInAction(() => configuration.updatePrintingMqtt(change));

  useEffect(() => {
    let live = true;
    const legacy = runInAction(() => currentAuth(configuration)?.password ?? '');
    if (legacy !== '') {
      // Written before the credential store was used: move it there, and
      // blank it in the settings only once the store holds it.
      setPassword(legacy);
      savePassword(configuration, legacy);
    } else {
      native.getMqttPassword().then(
        (stored) => {
          if (live && !typed.current && typeof stored === 'string') setPassword(stored);
        },
        (error: unknown) => console.error('Failed to load MQTT password:', error),
      );
    }
    return () => {
      live = false;
    };
  }, [configuration]);

  const onUsername = (username: string) =>
    runInAction(() => {
      const auth = currentAuth(configuration);
      configuration.updatePrintingMqtt({ auth: { username, password: auth?.password ?? '' } });
    });

  const onPassword = (next: string) => {
    typed.current = true;
    setPassword(next);
    savePassword(configuration, next);
  };

  const auth = currentAuth(configuration);
  return (
    <div className="settings-stack">
      <SettingsRow label="Broker URL" description="Enter the MQTT broker address (e.g., mqtts://host:1883)">
        <TextInput
          value={text(mqtt.brokerUrl)}
          placeholder="mqtt://host:1883"
          title="MQTT broker url"
          onChange={(brokerUrl) => update({ brokerUrl })}
        />
      </SettingsRow>
      <SettingsRow label="Topic" description="The MQTT topic where print messages will be published">
        <TextInput value={text(mqtt.topic)} placeholder="todos/print" title="MQTT topic" onChange={(topic) => update({ topic })} />
      </SettingsRow>
      <SettingsRow label="QoS" description="Quality of Service level for message delivery reliability">
        <Select
          items={QOS_ITEMS}
          value={typeof mqtt.qos === 'number' || typeof mqtt.qos === 'string' ? mqtt.qos : ''}
          onChange={(qos) => update({ qos: Number(qos) })}
        />
      </SettingsRow>
      <SettingsRow variant="switch" label="Retain" description="Keep the last message on the broker for new subscribers">
        <Switch checked={mqtt.retain === true} onChange={(retain) => update({ retain })} />
      </SettingsRow>
      <SettingsRow label="Username" description="Optional username for MQTT broker authentication">
        <TextInput value={auth?.username ?? ''} placeholder="username" title="MQTT username" onChange={onUsername} />
      </SettingsRow>
      <SettingsRow label="Password" description="Optional password for MQTT broker authentication">
        <TextInput value={password} type="password" placeholder="password" title="MQTT password" onChange={onPassword} />
      </SettingsRow>
      <div className="settings-divider" />
      <SettingsRow label="JSON Template" description="Customize the JSON payload structure using available variables">
        <textarea
          className="settings-textarea"
          value={text(mqtt.jsonTemplate)}
          spellCheck={false}
          placeholder="Enter your custom JSON template..."
          onChange={(event) => update({ jsonTemplate: event.target.value })}
        />
        <div className="settings-variables">
          <div>Available variables:</div>
          {VARIABLES.map(([name, help]) => (
            <div key={name} className="settings-variables__line">
              {'• '}
              <code>{name}</code>
              {help}
            </div>
          ))}
        </div>
      </SettingsRow>
    </div>
  );
});
