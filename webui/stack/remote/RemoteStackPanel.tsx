// The running half of the stack dialog in the remote mode: the QR code of the
// web runner link, the state of the connection, the link itself and the
// warning that closing ends the synchronisation.

import { QRCodeSVG } from 'qrcode.react';
import { opener } from '../../host/commands';
import { Icon } from '../../view/widgets';
import { buildStackRunUrl } from './addresses';
import type { StackConnectionState } from './client';

export interface RemoteStackPanelProps {
  stackId: string;
  connectionState: StackConnectionState;
}

function StatusRow({ state }: { state: StackConnectionState }) {
  switch (state.status) {
    case 'connecting':
      return (
        <div className="remote-stack__status" data-status="connecting">
          <span className="remote-stack__dot remote-stack__dot--connecting" />
          <span className="remote-stack__status-text">Connecting...</span>
        </div>
      );
    case 'connected':
      return (
        <div className="remote-stack__status" data-status="connected">
          <span className="remote-stack__dot remote-stack__dot--connected" />
          <span className="remote-stack__status-text">Connected</span>
        </div>
      );
    case 'error':
      return (
        <div className="remote-stack__status" data-status="error">
          <span className="remote-stack__dot remote-stack__dot--error" />
          <span className="remote-stack__status-text remote-stack__status-text--error">{state.error}</span>
        </div>
      );
    default:
      return <div className="remote-stack__status" data-status="idle" />;
  }
}

export function RemoteStackPanel({ stackId, connectionState }: RemoteStackPanelProps) {
  const link = buildStackRunUrl(stackId);
  const open = () => {
    try {
      opener.openUrl(link).catch((error: unknown) => console.error('Failed to open URL:', error));
    } catch (error) {
      console.error('Failed to open URL:', error);
    }
  };
  return (
    <div className="remote-stack">
      <div className="remote-stack__qr">
        <QRCodeSVG
          value={link}
          size={180}
          level="L"
          marginSize={0}
          boostLevel={false}
          bgColor="#FFFFFF"
          fgColor="#000000"
        />
      </div>
      <StatusRow state={connectionState} />
      <button type="button" className="remote-stack__link" onClick={open}>
        {link}
      </button>
      <div className="remote-stack__warning">
        <Icon name="triangle-exclamation" className="remote-stack__warning-icon" />
        <span className="remote-stack__warning-text">If you close this window, tasks will no longer be synchronized</span>
      </div>
    </div>
  );
}
