// The user's settings: every key with its type, allowed values, limits,
// default and description. This schema is the single definition of the
// settings; the settings store builds the defaults from it, tests loaded and
// changed settings against it and repairs loaded settings with it.
//
// In "configuration.json" every top-level key is one entry whose value is the
// object {"value": setting}; the whole printing record is the one entry
// "printing".

import { Type, type Static, type TLiteral, type TSchema, type TUnion } from '@sinclair/typebox';
import { Value, ValueErrorType, type ValueError } from '@sinclair/typebox/value';
import { IMAGE_DEFAULTS, PDF_SIDE_PADDING_MM } from './image-defaults';

export const CONFIGURATION_FILE = 'configuration.json';

/** One of a fixed list of texts or numbers. */
function choice<const T extends readonly (string | number)[]>(
  values: T,
  options: { default: T[number]; description?: string },
): TUnion<TLiteral<T[number]>[]> {
  return Type.Union(
    values.map((value) => Type.Literal(value)),
    options,
  ) as unknown as TUnion<TLiteral<T[number]>[]>;
}

// ---------------------------------------------------------------- nested records

const fontsSchema = Type.Object(
  {
    breadcrumbSize: Type.Number({ minimum: 8, maximum: 24, default: IMAGE_DEFAULTS.fonts.breadcrumbSize }),
    titleSize: Type.Number({ minimum: 12, maximum: 36, default: IMAGE_DEFAULTS.fonts.titleSize }),
    checklistSize: Type.Number({ minimum: 10, maximum: 28, default: IMAGE_DEFAULTS.fonts.checklistSize }),
  },
  { default: {} },
);

/** How a ticket is drawn as a bitmap; `sidePaddingMm` is the default of the left and right margins. */
const imageSchema = (sidePaddingMm: number = IMAGE_DEFAULTS.paddingLeftMm) =>
  Type.Object(
    {
      dpi: Type.Number({ minimum: 72, maximum: 600, default: IMAGE_DEFAULTS.dpi }),
      widthMm: Type.Number({ minimum: 20, maximum: 200, default: IMAGE_DEFAULTS.widthMm }),
      paddingLeftMm: Type.Number({ minimum: 0, maximum: 20, default: sidePaddingMm }),
      paddingRightMm: Type.Number({ minimum: 0, maximum: 20, default: sidePaddingMm }),
      paddingTopMm: Type.Number({ minimum: 0, maximum: 20, default: IMAGE_DEFAULTS.paddingTopMm }),
      paddingBottomMm: Type.Number({ minimum: 0, maximum: 20, default: IMAGE_DEFAULTS.paddingBottomMm }),
      fonts: fontsSchema,
    },
    { default: {} },
  );

const directFontSize = (defaultSize: 1 | 2 | 3) => choice([1, 2, 3] as const, { default: defaultSize });

/** Printing with the printer's own text commands. */
const directSchema = Type.Object(
  {
    fonts: Type.Object(
      {
        breadcrumbSize: directFontSize(1),
        titleSize: directFontSize(3),
        checklistSize: directFontSize(2),
      },
      { default: {} },
    ),
  },
  { default: {} },
);

const advancedFields = {
  columns: Type.Number({
    minimum: 32,
    maximum: 80,
    default: 48,
    description: 'Number of characters per line (depends on paper width)',
  }),
  feedBeforeCut: Type.Number({
    minimum: 0,
    maximum: 20,
    default: 4,
    description: 'Number of lines to feed before cutting',
  }),
  // The escape texts themselves (backslash, r, backslash, n), not the control characters.
  newline: choice(['\\r\\n', '\\n'] as const, { default: '\\n', description: 'Newline character sequence' }),
  imageMode: choice(['column', 'raster'] as const, { default: 'column', description: 'Image encoding mode for ESC/POS' }),
};

const enabledField = Type.Boolean({ default: false, description: 'Enable advanced printer settings' });

/** Options handed to the receipt-printer command encoder when enabled. */
const receiptAdvancedSchema = Type.Object(
  {
    enabled: enabledField,
    language: choice(['esc-pos', 'star-prnt', 'star-line'] as const, {
      default: 'esc-pos',
      description: 'Printer command language',
    }),
    ...advancedFields,
  },
  { default: {} },
);

const bluetoothAdvancedSchema = Type.Object({ enabled: enabledField, ...advancedFields }, { default: {} });

const printTypeField = () => choice(['direct', 'image'] as const, { default: 'direct', description: 'Printing type' });

/** The message template of the MQTT output; `${name}` placeholders are filled per ticket. */
export const DEFAULT_JSON_TEMPLATE = [
  '{',
  '  "data_type": "png",',
  '  "data_base64": "${image_base64}",',
  '  "paper_type": 0,',
  '  "paper_width_mm": ${paper_width_mm},',
  '  "paper_height_mm": ${paper_height_mm},',
  '  "cut_paper": 1',
  '}',
].join('\n');

const filesSchema = Type.Object(
  {
    outputDirectory: Type.String({ default: '', description: 'Directory path for generated PDFs' }),
    openAfterExport: Type.Boolean({ default: true, description: 'Open the generated PDF after export' }),
    pageFormat: choice(['A4', 'Letter', 'Legal'] as const, { default: 'A4', description: 'PDF page format' }),
    tasksPerPage: choice(['2x2', '2x4', '2x8'] as const, { default: '2x4', description: 'Tasks per page grid' }),
    image: imageSchema(PDF_SIDE_PADDING_MM),
  },
  { default: {} },
);

const receiptSchema = Type.Object(
  {
    printerId: Type.String({ default: '', description: 'Receipt printer name' }),
    model: Type.String({ default: '', description: 'Receipt printer model ID' }),
    printType: printTypeField(),
    direct: directSchema,
    image: imageSchema(),
    advanced: receiptAdvancedSchema,
  },
  { default: {} },
);

const mqttSchema = Type.Object(
  {
    brokerUrl: Type.String({ default: '', description: 'MQTT broker URL' }),
    topic: Type.String({ default: '', description: 'MQTT topic' }),
    qos: choice([0, 1, 2] as const, { default: 0, description: 'Quality of service' }),
    retain: Type.Boolean({ default: false, description: 'Retain flag' }),
    auth: Type.Optional(
      Type.Object(
        {
          username: Type.String({ default: '' }),
          password: Type.String({ default: '' }),
        },
        { additionalProperties: false },
      ),
    ),
    jsonTemplate: Type.String({
      default: DEFAULT_JSON_TEMPLATE,
      description:
        'JSON template for MQTT message. Variables: ${image_base64}, ${paper_width_mm}, ${paper_height_mm}, ${timestamp}',
    }),
    image: imageSchema(),
  },
  { default: {} },
);

const lpSchema = Type.Object(
  {
    printerId: Type.String({ default: '', description: 'CUPS printer name' }),
    preventTrim: Type.Boolean({
      default: true,
      description: 'Add a black line at bottom to ensure CUPS respects padding',
    }),
    image: imageSchema(),
  },
  { default: {} },
);

const bluetoothSchema = Type.Object(
  {
    deviceId: Type.String({ default: '', description: 'Last connected Bluetooth device ID' }),
    deviceName: Type.String({ default: '', description: 'Last connected Bluetooth device name' }),
    language: Type.String({ default: 'esc-pos', description: 'Printer language (esc-pos or star-line)' }),
    codepageMapping: Type.String({ default: 'default', description: 'Codepage mapping for the printer' }),
    model: Type.String({ default: '', description: 'Printer model ID for encoding' }),
    printType: printTypeField(),
    direct: directSchema,
    image: imageSchema(),
    advanced: bluetoothAdvancedSchema,
  },
  { default: {} },
);

export const PRINTING_MODES = ['receipt_printer', 'bluetooth_printer', 'mqtt', 'files', 'lp_printer'] as const;

const printingSchema = Type.Object(
  {
    mode: choice(PRINTING_MODES, { default: 'files', description: 'Printing mode' }),
    files: filesSchema,
    receipt: receiptSchema,
    mqtt: mqttSchema,
    lp: lpSchema,
    bluetooth: bluetoothSchema,
  },
  { default: {} },
);

// ---------------------------------------------------------------- the settings

export const configurationSchema = Type.Object({
  printBreadcrumb: Type.Boolean({ default: true, description: 'Whether to print breadcrumb navigation' }),
  printFinishedTasks: Type.Boolean({
    default: false,
    description: 'Whether to include finished/completed tasks in print',
  }),
  printMarkAsFinished: Type.Boolean({
    default: false,
    description: 'Whether to automatically mark printed tasks as finished',
  }),
  printOption: choice(['individual', 'individual_recursive', 'folder_or_task', 'folder_or_task_recursive'] as const, {
    default: 'individual',
    description: 'Print option configuration',
  }),
  recentFiles: Type.Array(Type.String(), {
    maxItems: 10,
    default: [],
    description: 'List of recent files (max 10 items)',
  }),
  userAcceptedErrorReporting: Type.Boolean({ default: false, description: 'Whether user accepted error reporting' }),
  updateChannel: choice(['stable', 'beta'] as const, { default: 'stable', description: 'Update channel preference' }),
  showHelp: Type.Boolean({ default: true, description: 'Whether to show help dialogs' }),
  helpPopupVisible: Type.Boolean({ default: true, description: 'Whether the help popup panel is visible' }),
  helpActivePanel: choice(['help', 'shortcuts'] as const, {
    default: 'help',
    description: 'Active panel in the help popup (help or shortcuts)',
  }),
  stackMode: choice(['local', 'remote'] as const, {
    default: 'local',
    description: 'Stack mode preference (local or remote)',
  }),
  hidePrintButtons: Type.Boolean({ default: false, description: 'Hide print buttons in column headers' }),
  hideColumnHeaders: Type.Boolean({ default: false, description: 'Hide column headers in the interface' }),
  hideConnectors: Type.Boolean({ default: false, description: 'Hide hierarchy connectors between items' }),
  hideFloatingActionMenu: Type.Boolean({ default: false, description: 'Hide the floating action menu' }),
  hideCreateItemButton: Type.Boolean({
    default: false,
    description: "Hide the 'Create a new item' button in columns",
  }),
  columnsProgressBar: choice(['hide', 'showToAllColumns'] as const, {
    default: 'showToAllColumns',
    description: 'Columns progress bar display mode',
  }),
  progressionMode: choice(['by_level', 'by_task_count'] as const, {
    default: 'by_level',
    description: 'Progression calculation mode: by level or by total task count',
  }),
  compactWindowPosition: Type.Optional(
    Type.Object(
      {
        x: Type.Number({ description: 'X position of compact window' }),
        y: Type.Number({ description: 'Y position of compact window' }),
      },
      {
        description:
          'Saved position of the compact window (stack runner). Null means use default center-top position.',
      },
    ),
  ),
  printing: printingSchema,
});

export type Configuration = Static<typeof configurationSchema>;
export type ConfigurationKey = keyof Configuration;
export type PrintingConfig = Configuration['printing'];
export type PrintingMode = (typeof PRINTING_MODES)[number];
export type FilesConfig = PrintingConfig['files'];
export type ReceiptConfig = PrintingConfig['receipt'];
export type MqttConfig = PrintingConfig['mqtt'];
export type LpConfig = PrintingConfig['lp'];
export type BluetoothConfig = PrintingConfig['bluetooth'];
export type ImageConfig = FilesConfig['image'];
export type ImageFontsConfig = ImageConfig['fonts'];
export type DirectConfig = ReceiptConfig['direct'];
export type DirectFontsConfig = DirectConfig['fonts'];
export type ReceiptAdvancedConfig = ReceiptConfig['advanced'];
export type BluetoothAdvancedConfig = BluetoothConfig['advanced'];

/** Every top-level key, in the schema's order. */
export const CONFIGURATION_KEYS = Object.keys(configurationSchema.properties) as ConfigurationKey[];

// ---------------------------------------------------------------- operations

export interface ConfigurationError {
  /** JSON pointer of the failing value, e.g. "/printing/lp". */
  path: string;
  message: string;
}

/** Filled from the schema once: filling takes the schema walk 10 to 25 ms, a copy a tenth of a millisecond. */
let defaultConfiguration: Configuration | undefined;

/** The default settings: an empty record filled with defaults. A new record each call. */
export function createDefaultConfiguration(): Configuration {
  defaultConfiguration ??= Value.Default(configurationSchema, {}) as Configuration;
  return structuredClone(defaultConfiguration);
}

export function checkConfiguration(value: unknown): value is Configuration {
  return Value.Check(configurationSchema, value);
}

export function configurationErrors(value: unknown): ConfigurationError[] {
  return [...Value.Errors(configurationSchema, value)].map(({ path, message }) => ({ path, message }));
}

/** Removes, at every depth, the fields that the schema does not declare. Mutates and returns `value`. */
export function cleanConfiguration(value: unknown): unknown {
  return Value.Clean(configurationSchema, value);
}

/** Gives every missing field, at every depth, its default; present fields keep their values. */
export function fillConfigurationDefaults(value: unknown): unknown {
  return Value.Default(configurationSchema, value);
}

const keySchemas = new Map<ConfigurationKey, TSchema>();

/** The schema restricted to one top-level key, required or optional as in the whole schema. */
export function keySchema(key: ConfigurationKey): TSchema {
  let schema = keySchemas.get(key);
  if (!schema) {
    schema = Type.Pick(configurationSchema, [key]);
    keySchemas.set(key, schema);
  }
  return schema;
}

/** The messages of every failing test of one setting; empty when it passes. */
export function keyErrors(key: ConfigurationKey, value: unknown): string[] {
  const record = { [key]: value };
  const schema = keySchema(key);
  return Value.Check(schema, record) ? [] : [...Value.Errors(schema, record)].map((error) => error.message);
}

// ---------------------------------------------------------------- repair of wrong types

export interface RepairedValue {
  /** The top-level key that holds the repaired value. */
  key: string;
  /** JSON pointer of the value that was reset (or removed, for an optional field without default). */
  path: string;
}

const TYPE_ERRORS = new Set<ValueErrorType>([
  ValueErrorType.Array,
  ValueErrorType.Boolean,
  ValueErrorType.Number,
  ValueErrorType.Object,
  ValueErrorType.String,
  ValueErrorType.ObjectRequiredProperty,
]);

/** A value outside a choice list that is not even of the choices' type (a number for a text choice). */
function isWrongTypeForChoice(error: ValueError): boolean {
  if (error.type !== ValueErrorType.Union) return false;
  const variants = (error.schema as { anyOf?: { const?: unknown }[] }).anyOf ?? [];
  if (!variants.every((variant) => 'const' in variant)) return false;
  return !variants.some((variant) => typeof variant.const === typeof error.value);
}

function segments(pointer: string): string[] {
  return pointer
    .split('/')
    .filter((segment) => segment !== '')
    .map((segment) => segment.replace(/~1/g, '/').replace(/~0/g, '~'));
}

interface Step {
  schema: TSchema;
  optional: boolean;
}

/** The schemas along a path, from the first segment down; shorter when the path leaves the schema. */
function schemasAlong(path: string[]): Step[] {
  const steps: Step[] = [];
  let schema: TSchema = configurationSchema;
  for (const segment of path) {
    const properties = (schema as { properties?: Record<string, TSchema> }).properties;
    const items = (schema as { items?: TSchema }).items;
    let next: TSchema | undefined;
    let optional = false;
    if (properties && Object.prototype.hasOwnProperty.call(properties, segment)) {
      next = properties[segment];
      optional = !((schema as { required?: string[] }).required ?? []).includes(segment);
    } else if (items && /^\d+$/.test(segment)) {
      next = items;
    }
    if (!next) break;
    steps.push({ schema: next, optional });
    schema = next;
  }
  return steps;
}

/**
 * Resets every value whose type is wrong (a text where a list belongs, a
 * record that is a number, a choice of the wrong type) to its default: the
 * nearest field on the value's path that has a default is rebuilt from it, or
 * removed when it is optional and has none. Values of the right type that fail
 * a limit or a choice list are left as they are. Mutates `record`, which must be
 * a plain object; answers what was reset.
 */
export function repairWrongTypes(record: Record<string, unknown>): RepairedValue[] {
  const repaired: RepairedValue[] = [];
  // A repaired value is valid in type; a few passes settle nested cases.
  for (let pass = 0; pass < 4; pass++) {
    const errors = [...Value.Errors(configurationSchema, record)].filter(
      (error) => TYPE_ERRORS.has(error.type) || isWrongTypeForChoice(error),
    );
    if (errors.length === 0) break;
    const done: string[][] = [];
    for (const error of errors) {
      const path = segments(error.path);
      if (path.length === 0) continue;
      if (done.some((prefix) => prefix.every((segment, i) => path[i] === segment))) continue;
      const steps = schemasAlong(path);
      let depth = steps.length;
      while (depth > 0 && !('default' in steps[depth - 1].schema) && !steps[depth - 1].optional) depth--;
      if (depth === 0) continue;
      const target = path.slice(0, depth);
      const step = steps[depth - 1];
      let parent: unknown = record;
      for (const segment of target.slice(0, -1)) parent = (parent as Record<string, unknown>)[segment];
      if (typeof parent !== 'object' || parent === null) continue;
      const last = target[target.length - 1];
      if ('default' in step.schema) {
        (parent as Record<string, unknown>)[last] = Value.Default(step.schema, undefined);
      } else {
        delete (parent as Record<string, unknown>)[last];
      }
      done.push(target);
      repaired.push({ key: target[0], path: '/' + target.join('/') });
    }
  }
  return repaired;
}
