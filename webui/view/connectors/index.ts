export { HierarchyConnectors, ORIGIN_SELECTOR, SCROLL_AREA_SELECTOR, rowBox } from './HierarchyConnectors';
export type { HierarchyConnectorsProps } from './HierarchyConnectors';
export {
  CONNECTOR_COLORS,
  GRADIENT_IDS,
  NEAR_HORIZONTAL_PX,
  connectorGradient,
  connectorPairs,
  connectorPathData,
  layoutKey,
  measureConnectors,
} from './geometry';
export type { Box, ConnectorGradient, ConnectorPair, MeasuredConnector, Measurement } from './geometry';
