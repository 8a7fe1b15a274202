// The floating help in the bottom right corner: a badge naming the current
// context, three buttons (help, shortcuts, close) and, above them, a panel
// with either the help entries or the shortcuts of that context. Its only
// state is three settings, so it comes back as it was after a restart.

import { ScrollArea } from '@base-ui/react/scroll-area';
import { Tooltip } from '@base-ui/react/tooltip';
import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { memo, type CSSProperties } from 'react';
import { opener } from '../host/commands';
import type { UIContext } from '../document/contexts';
import type { RootStore } from '../document/root-store';
import { useStore } from '../document/store-context';
import type { Trigger } from '../document/trigger';
import { getContextualShortcuts } from '../document/triggers';
import { isMac } from '../view/hotkeys/platform';
import { CONTEXT_LABELS } from '../view/widgets/contextLabels';
import { Icon } from '../view/widgets/Icon';
import { ShortcutKeys } from '../view/widgets/ShortcutKeys';
import { helpFor, supportUrl, type HelpEntry, type HintEntry, type LinkEntry } from './help-content';
import './help.css';

export type HelpPanelName = 'help' | 'shortcuts';

function openSupportPage(path: string): void {
  try {
    opener.openUrl(supportUrl(path)).catch((error: unknown) => console.error('Failed to open URL:', error));
  } catch (error) {
    console.error('Failed to open URL:', error);
  }
}

/** What a panel button does: close its own open list, else open it. */
function pressPanelButton(store: RootStore, panel: HelpPanelName): void {
  const configuration = store.configuration;
  const active = runInAction(() => configuration.get('helpActivePanel'));
  const visible = runInAction(() => configuration.get('helpPopupVisible'));
  if (active === panel && visible) {
    configuration.set('helpPopupVisible', false);
  } else {
    configuration.set('helpActivePanel', panel);
    configuration.set('helpPopupVisible', true);
  }
}

export const HelpPopup = observer(function HelpPopup() {
  const store = useStore();
  const configuration = store.configuration;
  const activePanel = configuration.get('helpActivePanel') as HelpPanelName;
  const visible = configuration.get('helpPopupVisible');
  if (!configuration.get('showHelp')) return null;
  const context = store.ui.context;
  const help = helpFor(context);
  if (!help || !help.showFloatingHelp || !store.ui.shouldShowHelpMenu) return null;
  const label = CONTEXT_LABELS[context];

  return (
    <>
      {visible && <HelpPanel activePanel={activePanel} />}
      <div className="help-bar">
        <div className="help-badge" data-context={context}>
          <span className="help-badge__left" style={{ borderColor: label.color }}>
            {label.leftLabel}
          </span>
          <span className="help-badge__right" style={{ borderColor: label.color, background: label.color }}>
            {label.rightLabel}
          </span>
        </div>
        <div className="help-buttons">
          <HelpBarButton
            glyph="circle-question"
            label="Toggle help documentation"
            active={visible && activePanel === 'help'}
            store={store}
            press="help"
          />
          <HelpBarButton
            glyph="keyboard"
            label="Toggle keyboard shortcuts"
            active={visible && activePanel === 'shortcuts'}
            store={store}
            press="shortcuts"
          />
          <HelpBarButton
            glyph="xmark"
            label="Close help menu"
            active={false}
            className="help-button--close"
            store={store}
            press="close"
          />
        </div>
      </div>
    </>
  );
});

// Drawn again only when it turns active or not: the bar is drawn for every
// change of the context (its badge), and a button's tooltip is costly to draw.
const HelpBarButton = memo(function HelpBarButton({
  glyph,
  label,
  active,
  className,
  store,
  press,
}: {
  glyph: string;
  label: string;
  active: boolean;
  className?: string;
  store: RootStore;
  /** A panel's button opens or closes its panel; "close" hides the help. */
  press: HelpPanelName | 'close';
}) {
  const onClick = () => (press === 'close' ? store.configuration.set('showHelp', false) : pressPanelButton(store, press));
  return (
    <Tooltip.Root>
      <Tooltip.Trigger
        render={
          <button
            type="button"
            className={'help-button' + (active ? ' help-button--active' : '') + (className ? ' ' + className : '')}
            data-active={active || undefined}
            onClick={onClick}
          />
        }
      >
        <Icon name={glyph} library="light" className="help-button__glyph" />
        <span className="help-visually-hidden">{label}</span>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Positioner side="top" sideOffset={8} className="w-tooltip-positioner">
          <Tooltip.Popup className="w-tooltip">{label}</Tooltip.Popup>
        </Tooltip.Positioner>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
});

// The scroll area is drawn again only when the panel changes: a change of
// the context draws the list inside it, not the area's parts around it.
export const HelpPanel = memo(function HelpPanel({ activePanel }: { activePanel: HelpPanelName }) {
  return (
    <div className="help-panel" data-panel={activePanel}>
      <ScrollArea.Root className="help-panel__scroll">
        <ScrollArea.Viewport className="help-panel__viewport">
          <PanelList activePanel={activePanel} />
        </ScrollArea.Viewport>
        <ScrollArea.Scrollbar orientation="vertical" className="help-panel__scrollbar">
          <ScrollArea.Thumb className="help-panel__thumb" />
        </ScrollArea.Scrollbar>
      </ScrollArea.Root>
    </div>
  );
});

/** The entries or the shortcuts of the current context. */
const PanelList = observer(function PanelList({ activePanel }: { activePanel: HelpPanelName }) {
  const context = useStore().ui.context;
  return activePanel === 'shortcuts' ? <ContextualShortcuts context={context} /> : <HelpContentList context={context} />;
});

export function HelpContentList({ context }: { context: string }) {
  const content = helpFor(context)?.content ?? [];
  if (content.length === 0) return <p className="help-empty">No help content available for this context</p>;
  return (
    <div className="help-list">
      {content.map((item, index) => (
        <HelpItem key={index} item={item} />
      ))}
    </div>
  );
}

const BORDER_TOKENS: Record<string, string> = {
  'border-app-accent-edit': 'var(--color-app-accent-edit)',
  'border-app-accent': 'var(--color-app-accent)',
  'border-app-border': 'var(--color-app-border)',
};

/** The classes and inline style of a hint's sentence. */
export function hintSentenceStyle(item: HintEntry): { className: string; style: CSSProperties } {
  const classes = ['help-hint__sentence', item.textColor ?? 'text-app-text1'];
  const style: CSSProperties = {};
  if (item.backgroundColor) classes.push(item.backgroundColor);
  if (item.borderColor && item.borderWidth !== undefined) {
    style.border = `${item.borderWidth}px solid ${BORDER_TOKENS[item.borderColor] ?? 'currentColor'}`;
  } else if (item.borderColor) {
    classes.push('help-hint__sentence--bordered', item.borderColor);
  }
  if (item.rounded !== false) classes.push('help-hint__sentence--rounded');
  if (item.backgroundColor || item.borderColor) classes.push('help-hint__sentence--boxed');
  return { className: classes.join(' '), style };
}

export function HelpItem({ item }: { item: HelpEntry }) {
  if (item.type === 'hint') return <HintRow item={item} />;
  return <LinkRow item={item} />;
}

function HintRow({ item }: { item: HintEntry }) {
  const { className, style } = hintSentenceStyle(item);
  return (
    <div className="help-hint">
      <span className="help-hint__slot">
        {item.icon && (
          <Icon
            name={item.icon}
            library={item.iconLibrary ?? 'light'}
            className={'help-hint__icon ' + (item.iconColor ?? 'text-yellow-500')}
          />
        )}
      </span>
      <span className={className} style={style}>
        {typeof item.text === 'string'
          ? item.text
          : item.text.map((run, index) =>
              run.color ? (
                <span key={index} style={{ color: run.color }}>
                  {run.text}
                </span>
              ) : (
                <span key={index}>{run.text}</span>
              ),
            )}
      </span>
    </div>
  );
}

function LinkRow({ item }: { item: LinkEntry }) {
  const video = item.type === 'video';
  return (
    <button type="button" className="help-link" data-url={item.url} onClick={() => openSupportPage(item.url)}>
      <Icon
        name={video ? 'circle-play' : 'link'}
        library="light"
        className={'help-link__glyph' + (video ? ' help-link__glyph--video' : '')}
      />
      <span className="help-link__title">{item.title}</span>
      <Icon name="arrow-right" library="light" className="help-link__arrow" />
    </button>
  );
}

export function ContextualShortcuts({ context }: { context: string }) {
  const triggers = getContextualShortcuts(context as UIContext);
  if (triggers.length === 0) return <p className="help-empty">No keyboard shortcuts available for this context</p>;
  return (
    <div className="help-shortcuts">
      {triggers.map((trigger) => (
        <ShortcutRow key={trigger.name} trigger={trigger} />
      ))}
    </div>
  );
}

export function ShortcutRow({ trigger }: { trigger: Trigger }) {
  const mac = isMac();
  let keys;
  if (trigger.type === 'Keyboard') {
    keys = <ShortcutKeys shortcut={mac ? trigger.macKeys : trigger.winKeys} isMac={mac} />;
  } else if (trigger.type === 'Mouse') {
    const modifier = (mac ? trigger.macModifier : trigger.winModifier) ?? '';
    keys = (
      <span className="help-mouse">
        <span className="help-mouse__cap">
          {trigger.mouseButton === 'primary' ? (
            <MouseLeftIcon className="help-mouse__icon" />
          ) : (
            <MouseRightIcon className="help-mouse__icon" />
          )}
        </span>
        {modifier !== '' && <ShortcutKeys shortcut={modifier} isMac={mac} />}
      </span>
    );
  } else {
    return null;
  }
  return (
    <div className="help-shortcut" data-trigger={trigger.name}>
      <span className="help-shortcut__description">{trigger.description}</span>
      <span className="help-shortcut__keys">{keys}</span>
    </div>
  );
}

// The mouse body: a rectangle with rounded bottom corners, drawn as a
// 48-unit outline (outer edge less inner edge).
const MOUSE_BODY =
  'M128 64H512V416A160 160 0 0 1 352 576H288A160 160 0 0 1 128 416Z' +
  'M176 112V416A112 112 0 0 0 288 528H352A112 112 0 0 0 464 416V112Z';

export function MouseLeftIcon({ className }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 640 640" fill="currentColor" aria-hidden="true" data-button="left">
      <path d={MOUSE_BODY} fillRule="evenodd" />
      <rect x={176} y={112} width={144} height={176} />
    </svg>
  );
}

export function MouseRightIcon({ className }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 640 640" fill="currentColor" aria-hidden="true" data-button="right">
      <path d={MOUSE_BODY} fillRule="evenodd" />
      <rect x={320} y={112} width={144} height={176} />
    </svg>
  );
}
